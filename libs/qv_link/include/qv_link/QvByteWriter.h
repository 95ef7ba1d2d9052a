// Bounds-checked writing of camera and file bytes, little-endian: the counterpart of ByteReader.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace qvlink {

// Writes into a buffer the caller owns and sized. A write that does not fit writes nothing and sets one
// sticky overflow flag the caller checks once after a run of writes; a failed write does not move on.
class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(std::span<std::uint8_t> out) : m_data(out) {}

    // The bytes of a plain record (a message, a file header) as they lie in memory.
    template <class T>
    requires std::is_trivially_copyable_v<T>
    static ByteWriter Into(T& record) {
        return ByteWriter(std::span(reinterpret_cast<std::uint8_t*>(&record), sizeof record));
    }
    // n new zero bytes at the end of a growing buffer, and a writer over them.
    static ByteWriter Append(std::vector<std::uint8_t>& out, std::size_t n) {
        const std::size_t at = out.size();
        out.resize(at + n, 0);
        return ByteWriter(std::span(out).subspan(at));
    }

    std::size_t Size() const { return m_data.size(); }
    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_data.size() - m_pos; }
    bool Overflow() const { return m_overflow; }

    void U8(std::uint8_t v) { PutLe(Place(1), v); }
    void LE16(std::uint16_t v) { PutLe(Place(2), v); }
    void LE32(std::uint32_t v) { PutLe(Place(4), v); }
    void LE64(std::uint64_t v) { PutLe(Place(8), v); }
    void Bytes(std::span<const std::uint8_t> bytes) { Copy(Place(bytes.size()), bytes); }
    // A run of u16 values (pixels), each little-endian: one bounds check for the run.
    void LE16s(std::span<const std::uint16_t> values) {
        const auto b = Place(2 * values.size());
        if (b.size() != 2 * values.size())
            return;
        if constexpr (std::endian::native == std::endian::little) {
            if (!b.empty())
                __builtin_memcpy(b.data(), values.data(), b.size());
        } else {
            for (std::size_t i = 0; i < values.size(); ++i)
                PutLe(b.subspan(2 * i, 2), values[i]);
        }
    }
    void Zeros(std::size_t n) { Fill(Place(n), 0); }
    // Moves on without writing: the bytes keep what the buffer held.
    bool Skip(std::size_t n) { return n == 0 || !Place(n).empty(); }
    void Seek(std::size_t pos) {
        if (pos > m_data.size()) {
            m_overflow = true;
            pos = m_data.size();
        }
        m_pos = pos;
    }

    // Fields at fixed offsets from the start, as in a header; the position is left alone.
    void U8At(std::size_t offset, std::uint8_t v) { PutLe(At(offset, 1), v); }
    void LE16At(std::size_t offset, std::uint16_t v) { PutLe(At(offset, 2), v); }
    void LE32At(std::size_t offset, std::uint32_t v) { PutLe(At(offset, 4), v); }
    void LE64At(std::size_t offset, std::uint64_t v) { PutLe(At(offset, 8), v); }
    // The low `width` bytes (up to 8) of the value, as a field of that width.
    void LEAt(std::size_t offset, std::size_t width, std::uint64_t v) {
        const auto b = width <= 8 ? At(offset, width) : At(offset, ~std::size_t{0});
        for (std::size_t i = 0; i < b.size(); ++i)
            b[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
    void BytesAt(std::size_t offset, std::span<const std::uint8_t> bytes) { Copy(At(offset, bytes.size()), bytes); }
    void ZerosAt(std::size_t offset, std::size_t n) { Fill(At(offset, n), 0); }

    // What has been written so far.
    std::span<const std::uint8_t> Written() const { return m_data.first(m_pos); }

private:
    std::span<std::uint8_t> Place(std::size_t n) {
        if (Remaining() < n) {
            m_overflow = true;
            return {};
        }
        const auto part = m_data.subspan(m_pos, n);
        m_pos += n;
        return part;
    }
    std::span<std::uint8_t> At(std::size_t offset, std::size_t n) {
        if (offset > m_data.size() || m_data.size() - offset < n) {
            m_overflow = true;
            return {};
        }
        return m_data.subspan(offset, n);
    }
    // Little-endian over exactly sizeof(T) bytes; nothing for an empty span (a failed place).
    template <class T>
    static void PutLe(std::span<std::uint8_t> b, T v) {
        if (b.size() != sizeof(T))
            return;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            b[i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (8 * i));
    }
    static void Copy(std::span<std::uint8_t> to, std::span<const std::uint8_t> from) {
        if (to.size() == from.size() && !to.empty())
            __builtin_memcpy(to.data(), from.data(), to.size());
    }
    static void Fill(std::span<std::uint8_t> to, std::uint8_t v) {
        for (auto& b : to)
            b = v;
    }

    std::span<std::uint8_t> m_data;
    std::size_t m_pos = 0;
    bool m_overflow = false;
};

} // namespace qvlink
