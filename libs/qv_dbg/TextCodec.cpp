// Wide text conversions (wchar_t holds one code point on Linux).
#include "TextCodec.h"
#include "Utf8Append.h"

#include <cstdint>

namespace qvdbg {
namespace {

// Converts wide text to UTF-16 and UTF-8, and UTF-8 back to wide text, one code point at a time.
// Both encoders first turn surrogates and values above 0x10FFFF into U+FFFD, so no unencodable
// value reaches the output. The decoder takes the length from the lead byte and puts U+FFFD where
// a lead or continuation byte does not fit.
char32_t Valid(wchar_t c) {
    // A negative wchar_t lands above U+10FFFF and so becomes U+FFFD below, as wanted.
    const auto v = static_cast<std::uint32_t>(c); // NOLINT(bugprone-signed-char-misuse): a whole code point
    if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0xFFFD;
    return v;
}

} // namespace

std::u16string ToUtf16(const std::wstring& text) {
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const char32_t c = Valid(wc);
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // A surrogate pair carries the value less 0x10000, ten bits in each half: U+1F600
            // leaves 0xF600, which gives 0xD83D and 0xDE00.
            const char32_t v = c - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

std::string ToUtf8(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        const char32_t c = Valid(wc);
        qvdbg::AppendUtf8(out, c);
    }
    return out;
}

std::wstring FromUtf8(const std::string& text) {
    std::wstring out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t c = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            out.push_back(static_cast<wchar_t>(0xFFFD));
            ++i;
            continue;
        }
        // A sequence cut short by the end of the text becomes one U+FFFD and ends the loop, so
        // text[i + k] below stays in range.
        if (i + static_cast<std::size_t>(extra) >= text.size() && extra > 0) {
            out.push_back(static_cast<wchar_t>(0xFFFD));
            break;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = (c << 6) | (cb & 0x3F);
        }
        if (!ok) {
            out.push_back(static_cast<wchar_t>(0xFFFD));
            // Skip the lead byte alone, so the byte that broke the sequence is read again: C3 41
            // gives U+FFFD, then A.
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(c));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace qvdbg
