// libFuzzer entry for the TXT records both camera finders read: any bytes give items whose texts are
// bounded, hold no byte the reading drops, and are valid UTF-8 unless the record is marked forged.
#include "common/dnssd/TxtRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Whole UTF-8 sequences only (forbidden ones included: the reading keeps them and marks the record).
bool WholeSequences(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > text.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

void Check(const std::uint8_t* data, std::size_t size, std::size_t maxItem) {
    const dnssd::TxtRecord record = dnssd::ReadTxtRecord(data, size, maxItem);
    if (record.items.size() > size)
        std::abort();
    for (const dnssd::TxtItem& item : record.items) {
        const std::size_t whole = item.key.size() + (item.hasValue ? 1 + item.value.size() : 0);
        if (whole > maxItem || item.key.find('=') != std::string::npos ||
            item.valueHoldsEquals != (item.value.find('=') != std::string::npos) ||
            (!item.hasValue && !item.value.empty()))
            std::abort();
        for (const std::string* text : {&item.key, &item.value}) {
            if (text->find_first_of(std::string("\\\"\0", 3)) != std::string::npos || !WholeSequences(*text))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The two programs' bounds: Mirelux's 63-byte items and Dravel's whole entries.
    Check(data, size, 63);
    Check(data, size, 255);
    return 0;
}
