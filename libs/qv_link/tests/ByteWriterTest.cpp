// The bounds-checked byte writer: byte order, the exact end, one byte short (nothing written), the sticky flag,
// fields at fixed offsets, growing buffers, and what it writes read back by the reader.
#include "qv_link/QvByteReader.h"
#include "qv_link/QvByteWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

using qvlink::ByteReader;
using qvlink::ByteWriter;

using Bytes = std::array<std::uint8_t, 8>;
// No row writes this value, so a byte that still holds it was not touched.
constexpr std::uint8_t kUntouched = 0xEE;

// One row of the write table. The write runs after the skip, then the buffer, position and flag
// are compared.
struct WriteCase {
    const char* name;
    std::size_t size;  // the writer sees the first `size` bytes of a buffer of kUntouched
    std::size_t start; // skipped before the write
    std::function<void(ByteWriter&)> write;
    // All eight bytes are compared even when the writer sees fewer, so a write beyond its end
    // shows up as a changed byte.
    Bytes after;
    std::size_t positionAfter;
    bool overflow;
};

constexpr std::uint8_t E = kUntouched;
// A refused write leaves every byte as it was, even those that would have fitted. LE32AtOneShort
// needs offsets 5 to 8 of a buffer that ends at 7. In the LE64AtHugeOffset row, offset plus 8
// wraps round to 6, which a check by plain addition would let through.
const WriteCase kWrites[] = {
    {"U8", 8, 0, [](ByteWriter& w) { w.U8(0x01); }, {0x01, E, E, E, E, E, E, E}, 1, false},
    {"LE16", 8, 1, [](ByteWriter& w) { w.LE16(0x0302); }, {E, 0x02, 0x03, E, E, E, E, E}, 3, false},
    {"LE32", 8, 2, [](ByteWriter& w) { w.LE32(0x06050403); }, {E, E, 0x03, 0x04, 0x05, 0x06, E, E}, 6, false},
    {"LE64", 8, 0, [](ByteWriter& w) { w.LE64(0x0807060504030201ull); }, {1, 2, 3, 4, 5, 6, 7, 8}, 8, false},
    {"LE32AtExactEnd", 8, 4, [](ByteWriter& w) { w.LE32(0x08070605); }, {E, E, E, E, 5, 6, 7, 8}, 8, false},
    {"LE32OneShortWritesNothing", 5, 2, [](ByteWriter& w) { w.LE32(0xFFFFFFFF); }, {E, E, E, E, E, E, E, E}, 2, true},
    {"LE16PastEnd", 3, 3, [](ByteWriter& w) { w.LE16(0xFFFF); }, {E, E, E, E, E, E, E, E}, 3, true},
    {"EmptyWriter", 0, 0, [](ByteWriter& w) { w.U8(1); }, {E, E, E, E, E, E, E, E}, 0, true},
    {"Bytes",
     8,
     1,
     [](ByteWriter& w) {
         w.Bytes(std::array<std::uint8_t, 3>{7, 8, 9});
     },
     {E, 7, 8, 9, E, E, E, E},
     4,
     false},
    {"BytesOneShort",
     4,
     2,
     [](ByteWriter& w) {
         // Two bytes remain for three, and the first two must not be written either.
         w.Bytes(std::array<std::uint8_t, 3>{7, 8, 9});
     },
     {E, E, E, E, E, E, E, E},
     2,
     true},
    {"LE16s",
     8,
     1,
     [](ByteWriter& w) {
         // Each value goes out low byte first, so 0x0201 becomes 1, 2. Three values take six bytes
         // and move the position from 1 to 7.
         w.LE16s(std::array<std::uint16_t, 3>{0x0201, 0x0403, 0x0605});
     },
     {E, 1, 2, 3, 4, 5, 6, E},
     7,
     false},
    {"LE16sOneShortWritesNothing",
     8,
     3,
     [](ByteWriter& w) {
         // Five bytes remain for six. The size is checked for the whole array, so the first two
         // values, which would fit, are not written.
         w.LE16s(std::array<std::uint16_t, 3>{0x0201, 0x0403, 0x0605});
     },
     {E, E, E, E, E, E, E, E},
     3,
     true},
    {"Zeros", 8, 5, [](ByteWriter& w) { w.Zeros(3); }, {E, E, E, E, E, 0, 0, 0}, 8, false},
    {"SkipKeepsBytes",
     8,
     0,
     [](ByteWriter& w) {
         // Skipping moves the position without writing, so the first two bytes keep their fill.
         w.Skip(2);
         w.U8(1);
     },
     {E, E, 1, E, E, E, E, E},
     3,
     false},
    {"LE16AtKeepsPosition", 8, 3, [](ByteWriter& w) { w.LE16At(6, 0x0807); }, {E, E, E, E, E, E, 7, 8}, 3, false},
    {"LE32AtOneShort", 8, 0, [](ByteWriter& w) { w.LE32At(5, 0xFFFFFFFF); }, {E, E, E, E, E, E, E, E}, 0, true},
    {"LE64AtHugeOffset",
     8,
     0,
     [](ByteWriter& w) { w.LE64At(~std::size_t{0} - 1, 1); },
     {E, E, E, E, E, E, E, E},
     0,
     true},
    {"SeekPastEndStopsAtEnd", 4, 0, [](ByteWriter& w) { w.Seek(9); }, {E, E, E, E, E, E, E, E}, 4, true},
};

class ByteWriterWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(ByteWriterWrite, WritesBytesMovesAndFlags) {
    const WriteCase& c = GetParam();
    Bytes buffer;
    buffer.fill(kUntouched);
    // The writer gets only the first c.size bytes, while the buffer behind it stays eight bytes
    // long and can be examined past the writer's end.
    ByteWriter writer(std::span(buffer.data(), c.size));
    // Must succeed even when it lands on the end, as in LE16PastEnd with 3 of 3, since every
    // expected position counts from here.
    ASSERT_TRUE(writer.Skip(c.start));
    c.write(writer);
    EXPECT_EQ(c.after, buffer);
    EXPECT_EQ(c.positionAfter, writer.Position());
    EXPECT_EQ(c.overflow, writer.Overflow());
}

INSTANTIATE_TEST_SUITE_P(Cases, ByteWriterWrite, testing::ValuesIn(kWrites),
                         [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

TEST(ByteWriterTest, OverflowIsStickyAndLaterWritesThatFitStillLand) {
    Bytes buffer{};
    ByteWriter writer(buffer);
    writer.Skip(6);
    // Four bytes do not fit in the remaining two. The position stays at 6, which is why the LE16
    // below lands in the last two bytes.
    writer.LE32(0xFFFFFFFF);
    ASSERT_TRUE(writer.Overflow());
    writer.LE16(0x0807);
    EXPECT_TRUE(writer.Overflow());
    EXPECT_EQ((Bytes{0, 0, 0, 0, 0, 0, 7, 8}), buffer);
    // Written runs from the start of the buffer to the position and includes skipped bytes: six
    // skipped and two written make eight.
    EXPECT_EQ(8u, writer.Written().size());
}

TEST(ByteWriterTest, AppendGrowsTheBufferAndWritesOnlyTheNewPart) {
    std::vector<std::uint8_t> out{0xAA};
    // The vector grows from one byte to five, and the writer's offset 0 is the first new byte, so
    // it cannot reach the 0xAA.
    ByteWriter w = ByteWriter::Append(out, 4);
    w.LE16(0x0201);
    w.LE32(0xFFFFFFFF); // only two bytes are the writer's
    EXPECT_TRUE(w.Overflow());
    // The last two bytes are the zeros the buffer was grown with; the refused LE32 put nothing
    // there.
    EXPECT_EQ((std::vector<std::uint8_t>{0xAA, 0x01, 0x02, 0x00, 0x00}), out);
}

TEST(ByteWriterTest, WhatItWritesTheReaderReadsBack) {
    struct Record {
        // Sized exactly: 1 + 2 + 4 + 8 = 15 bytes written in sequence, then 8 more at offset 15.
        std::uint8_t bytes[23];
    };
    Record record{};
    ByteWriter w = ByteWriter::Into(record);
    w.U8(0x9A);
    w.LE16(0xBEEF);
    w.LE32(0xDEADC0DE);
    w.LE64(0x0123456789ABCDEFull);
    // Fills offsets 15 to 22 without moving the position, which the check below still finds at 15.
    w.LE64At(15, 0xFEDCBA9876543210ull);
    ASSERT_FALSE(w.Overflow());
    EXPECT_EQ(15u, w.Position());

    ByteReader r = ByteReader::Over(record);
    EXPECT_EQ(0x9A, r.U8());
    EXPECT_EQ(0xBEEF, r.LE16());
    EXPECT_EQ(0xDEADC0DEu, r.LE32());
    EXPECT_EQ(0x0123456789ABCDEFull, r.LE64());
    // The reads in sequence have now reached offset 15, so this finds what LE64At wrote and shows
    // that both ways of addressing agree.
    EXPECT_EQ(0xFEDCBA9876543210ull, r.LE64());
    EXPECT_EQ(0xFEDCBA9876543210ull, r.LE64At(15));
    // The reads ended exactly at byte 23, which must not count as overflow.
    EXPECT_FALSE(r.Overflow());
}

} // namespace
