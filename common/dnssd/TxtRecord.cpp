#include "common/dnssd/TxtRecord.h"

#include <cstdint>

namespace dnssd {
namespace {

// Drops bytes that do not form whole UTF-8 sequences, so a cut item or foreign bytes stay valid text;
// whole sequences that UTF-8 forbids set `forbidden`.
std::string ValidUtf8(const std::string& in, bool& forbidden) {
    std::string out;
    for (std::size_t i = 0; i < in.size();) {
        const auto c = static_cast<unsigned char>(in[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        bool ok = n > 0 && i + n <= in.size();
        for (std::size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(in[i + k]) & 0xC0) == 0x80;
        if (!ok) {
            ++i;
            continue;
        }
        std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(in[i + k]) & 0x3F);
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[n] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            forbidden = true;
        out.append(in, i, n);
        i += n;
    }
    return out;
}

} // namespace

TxtRecord ReadTxtRecord(const unsigned char* txt, std::size_t length, std::size_t maxItemBytes) {
    TxtRecord record;
    if (!txt)
        return record;
    std::size_t pos = 0;
    while (pos < length) {
        const std::size_t len = txt[pos];
        // A cut item would give a wrong value (an address without its last digits): it is not read.
        if (pos + 1 + len > length)
            break;
        std::string text;
        for (std::size_t i = 0; i < len && text.size() < maxItemBytes; ++i) {
            const char c = static_cast<char>(txt[pos + 1 + i]);
            if (c == '\0')
                break;
            if (c != '\\' && c != '"')
                text += c;
        }
        pos += 1 + len;
        text = ValidUtf8(text, record.forbidden);
        TxtItem item;
        const std::size_t eq = text.find('=');
        item.hasValue = eq != std::string::npos;
        item.key = text.substr(0, eq);
        if (item.hasValue) {
            item.value = text.substr(eq + 1);
            item.valueHoldsEquals = item.value.find('=') != std::string::npos;
        }
        record.items.push_back(std::move(item));
    }
    return record;
}

} // namespace dnssd
