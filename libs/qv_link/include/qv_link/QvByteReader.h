// Bounds-checked reading of camera and file bytes with explicit byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

namespace qvlink {

// Reads past the end return zeros (or an empty span) and set one sticky overflow flag the caller
// checks once after a run of reads; a failed read consumes nothing.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const std::uint8_t> data) : m_data(data) {}

    // The bytes of a plain record (an information block, a message) as they lie in memory.
    template <class T>
    requires std::is_trivially_copyable_v<T>
    static ByteReader Over(const T& record) { return ByteReader(std::as_bytes(std::span(&record, 1))); }
    explicit ByteReader(std::span<const std::byte> data)
        : m_data(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()) {}

    std::size_t Size() const { return m_data.size(); }
    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_data.size() - m_pos; }
    bool Overflow() const { return m_overflow; }

    std::uint8_t U8() { return Le<std::uint8_t>(Take(1)); }
    std::uint16_t LE16() { return Le<std::uint16_t>(Take(2)); }
    std::uint32_t LE32() { return Le<std::uint32_t>(Take(4)); }
    std::uint64_t LE64() { return Le<std::uint64_t>(Take(8)); }
    std::uint16_t BE16() { return Be16(Take(2)); }

    // The next n bytes, or an empty span (and the overflow flag) when fewer remain.
    std::span<const std::uint8_t> Take(std::size_t n) {
        if (Remaining() < n) {
            m_overflow = true;
            return {};
        }
        const auto part = m_data.subspan(m_pos, n);
        m_pos += n;
        return part;
    }
    // The next n bytes without consuming them; empty when fewer remain (the flag is left alone).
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

    // A reader over the next n bytes, which are consumed here; reads past its end set its own flag
    // and never move this reader. When fewer than n remain, this reader overflows, consumes nothing
    // and the sub-reader is empty and already overflowed.
    ByteReader Sub(std::size_t n) {
        if (Remaining() < n) {
            m_overflow = true;
            ByteReader empty;
            empty.m_overflow = true;
            return empty;
        }
        return ByteReader(Take(n));
    }

    // Fields at fixed offsets from the start, as in an information block; the position is left alone.
    std::uint8_t U8At(std::size_t offset) { return Le<std::uint8_t>(At(offset, 1)); }
    std::uint16_t LE16At(std::size_t offset) { return Le<std::uint16_t>(At(offset, 2)); }
    std::uint32_t LE32At(std::size_t offset) { return Le<std::uint32_t>(At(offset, 4)); }
    std::uint64_t LE64At(std::size_t offset) { return Le<std::uint64_t>(At(offset, 8)); }
    std::uint16_t BE16At(std::size_t offset) { return Be16(At(offset, 2)); }
    std::span<const std::uint8_t> BytesAt(std::size_t offset, std::size_t n) { return At(offset, n); }

private:
    std::span<const std::uint8_t> At(std::size_t offset, std::size_t n) {
        if (offset > m_data.size() || m_data.size() - offset < n) {
            m_overflow = true;
            return {};
        }
        return m_data.subspan(offset, n);
    }
    static std::uint16_t Be16(std::span<const std::uint8_t> b) {
        return b.empty() ? 0 : static_cast<std::uint16_t>(b[0] << 8 | b[1]);
    }
    // Little-endian over exactly sizeof(T) bytes, or 0 for an empty span (a failed read). Spelled
    // out byte by byte so the compiler makes it one load.
    template <class T>
    static T Le(std::span<const std::uint8_t> b) {
        return b.size() == sizeof(T) ? Le<T>(b.data(), std::make_index_sequence<sizeof(T)>{}) : T{0};
    }
    template <class T, std::size_t... I>
    static T Le(const std::uint8_t* p, std::index_sequence<I...>) {
        using Wide = std::conditional_t<(sizeof(T) > 4), std::uint64_t, std::uint32_t>;
        return static_cast<T>(((Wide{p[I]} << (8 * I)) | ...));
    }

    std::span<const std::uint8_t> m_data;
    std::size_t m_pos = 0;
    bool m_overflow = false;
};

} // namespace qvlink
