// Reading a DNS-SD TXT record into its "key=value" items, as both camera finders take them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace dnssd {

struct TxtItem {
    std::string key;   // the text before the first "=", the whole text when it has none
    std::string value; // the text after the first "="
    bool hasValue = false;
    bool valueHoldsEquals = false; // the value holds a further "="
};

struct TxtRecord {
    std::vector<TxtItem> items; // in the record's order
    // An item held a whole UTF-8 sequence that UTF-8 forbids (an overlong form, a surrogate, a code
    // point past U+10FFFF): not a cut, a forged record. Such a sequence is kept in its text.
    bool forbidden = false;
};

// Each item is a length byte and that many bytes; an item that runs past `length` is not read, and
// the walk ends there. An item's text ends at a NUL, loses its backslashes and double quotes, keeps
// at most `maxItemBytes` bytes and only whole UTF-8 sequences (broken bytes are dropped).
[[nodiscard]] TxtRecord ReadTxtRecord(const unsigned char* txt, std::size_t length, std::size_t maxItemBytes);

} // namespace dnssd
