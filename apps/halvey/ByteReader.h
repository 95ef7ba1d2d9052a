// Bounds-checked reading of outside bytes with explicit byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Reads past the end return zeros (or an empty span) and set one overflow flag the caller checks.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : m_data(data) {}

    std::size_t Remaining() const { return m_data.size() - m_pos; }
    bool Overflow() const { return m_overflow; }

    std::uint8_t U8() {
        if (Remaining() < 1) {
            m_overflow = true;
            return 0;
        }
        return m_data[m_pos++];
    }
    std::uint16_t BE16() {
        const auto b = Take(2);
        return b.empty() ? 0 : static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    }
    std::uint16_t LE16() {
        const auto b = Take(2);
        return b.empty() ? 0 : static_cast<std::uint16_t>(b[1] << 8 | b[0]);
    }
    std::uint32_t LE32() {
        const auto b = Take(4);
        return b.empty() ? 0
                         : static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                               static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    // The next n bytes, or an empty span (and the overflow flag) when fewer remain; nothing is consumed then.
    std::span<const std::uint8_t> Take(std::size_t n) {
        if (Remaining() < n) {
            m_overflow = true;
            return {};
        }
        const auto part = m_data.subspan(m_pos, n);
        m_pos += n;
        return part;
    }
    std::span<const std::uint8_t> Peek(std::size_t n) const {
        return Remaining() < n ? std::span<const std::uint8_t>{} : m_data.subspan(m_pos, n);
    }
    bool Skip(std::size_t n) { return n == 0 || !Take(n).empty(); }
    void Seek(std::size_t pos) {
        if (pos > m_data.size()) {
            m_overflow = true;
            pos = m_data.size();
        }
        m_pos = pos;
    }

private:
    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    bool m_overflow = false;
};
