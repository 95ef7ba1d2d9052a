// Conversions between the library's wide text and UTF-16LE / UTF-8 bytes.
#pragma once

#include <string>

namespace qvdbg {

// UTF-16 code units of a wide string; invalid code points become U+FFFD.
std::u16string ToUtf16(const std::wstring& text);
std::string ToUtf8(const std::wstring& text);
std::wstring FromUtf8(const std::string& text);

} // namespace qvdbg
