// The bounds-checked byte reader: byte order, the exact end, one byte short, the sticky flag,
// sub-readers that keep their overflow to themselves, and fields at fixed offsets.
#include "qv_link/QvByteReader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace {

using qvlink::ByteReader;

// Each byte holds its index plus one, so a wrong result shows which bytes were read and in what
// order: 0x0302 is offsets 1 and 2 with the low byte first, 0x0203 the same pair with the high
// byte first.
const std::array<std::uint8_t, 8> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

// One row of the read table. Narrower reads widen to 32 bits, and the rows that take, skip or peek
// turn a size or a bool into a number, so a single test body can compare them all.
struct ReadCase {
    const char* name;
    std::size_t size;  // the reader sees the first `size` bytes of kBytes
    std::size_t start; // skipped before the read
    std::function<std::uint32_t(ByteReader&)> read;
    // Rows with overflow set expect 0 here and an unmoved position. Only the seek beyond the end
    // still moves, stopping at the end.
    std::uint32_t value;
    std::size_t positionAfter;
    bool overflow;
};

// LE32OneShort starts at 2 of 5 bytes, so three remain for a four-byte read. In the huge-offset
// row, offset plus 4 wraps round to 2, which a bounds check by plain addition would accept. The
// peek row has three bytes left: its sum of 3 is Peek(3) giving three bytes and Peek(4) giving
// none.
const ReadCase kReads[] = {
    {"U8", 8, 0, [](ByteReader& r) { return r.U8(); }, 0x01, 1, false},
    {"LE16", 8, 1, [](ByteReader& r) { return r.LE16(); }, 0x0302, 3, false},
    {"BE16", 8, 1, [](ByteReader& r) { return r.BE16(); }, 0x0203, 3, false},
    {"LE32", 8, 2, [](ByteReader& r) { return r.LE32(); }, 0x06050403, 6, false},
    {"U8AtExactEnd", 8, 7, [](ByteReader& r) { return r.U8(); }, 0x08, 8, false},
    {"LE16AtExactEnd", 8, 6, [](ByteReader& r) { return r.LE16(); }, 0x0807, 8, false},
    {"LE32AtExactEnd", 8, 4, [](ByteReader& r) { return r.LE32(); }, 0x08070605, 8, false},
    {"U8PastEnd", 3, 3, [](ByteReader& r) { return r.U8(); }, 0, 3, true},
    {"LE16OneShort", 3, 2, [](ByteReader& r) { return r.LE16(); }, 0, 2, true},
    {"BE16OneShort", 3, 2, [](ByteReader& r) { return r.BE16(); }, 0, 2, true},
    {"LE32OneShort", 5, 2, [](ByteReader& r) { return r.LE32(); }, 0, 2, true},
    {"EmptyReader", 0, 0, [](ByteReader& r) { return r.LE32(); }, 0, 0, true},
    {"TakeOneShort", 4, 1, [](ByteReader& r) { return static_cast<std::uint32_t>(r.Take(4).size()); }, 0, 1, true},
    {"TakeExactEnd", 4, 1, [](ByteReader& r) { return static_cast<std::uint32_t>(r.Take(3).size()); }, 3, 4, false},
    {"TakeNothingAtEnd", 4, 4, [](ByteReader& r) { return static_cast<std::uint32_t>(r.Take(0).size()); }, 0, 4, false},
    {"SkipOneShort", 4, 1, [](ByteReader& r) { return std::uint32_t{r.Skip(4)}; }, 0, 1, true},
    {"SeekToEnd", 4, 1,
     [](ByteReader& r) {
         r.Seek(4);
         return static_cast<std::uint32_t>(r.Remaining());
     },
     0, 4, false},
    {"SeekPastEndStopsAtEnd", 4, 1,
     [](ByteReader& r) {
         // Unlike a failed read, which leaves the position alone, this moves from 1 to the end at
         // 4 as well as setting the flag.
         r.Seek(9);
         return static_cast<std::uint32_t>(r.Remaining());
     },
     0, 4, true},
    {"PeekLeavesPositionAndFlag", 4, 1,
     [](ByteReader& r) { return static_cast<std::uint32_t>(r.Peek(3).size() + r.Peek(4).size()); }, 3, 1, false},
    {"LE16AtLastPair", 8, 0, [](ByteReader& r) { return r.LE16At(6); }, 0x0807, 0, false},
    {"LE32AtKeepsPosition", 8, 3, [](ByteReader& r) { return r.LE32At(1); }, 0x05040302, 3, false},
    {"BE16AtLastPair", 8, 0, [](ByteReader& r) { return r.BE16At(6); }, 0x0708, 0, false},
    {"BE16AtOneShort", 8, 0, [](ByteReader& r) { return r.BE16At(7); }, 0, 0, true},
    {"U8AtPastEnd", 8, 0, [](ByteReader& r) { return r.U8At(8); }, 0, 0, true},
    {"LE16AtOneShort", 8, 0, [](ByteReader& r) { return r.LE16At(7); }, 0, 0, true},
    {"LE32AtHugeOffset", 8, 0, [](ByteReader& r) { return r.LE32At(~std::size_t{0} - 1); }, 0, 0, true},
    {"BytesAtOneShort", 8, 0, [](ByteReader& r) { return static_cast<std::uint32_t>(r.BytesAt(5, 4).size()); }, 0, 0,
     true},
};

class ByteReaderRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ByteReaderRead, GivesValuePositionAndFlag) {
    const ReadCase& c = GetParam();
    // The view is cut to c.size while kBytes keeps all eight bytes, so a read beyond the view
    // would return real data and fail the value check: LE16OneShort would give 0x0403 instead of
    // 0.
    ByteReader reader(std::span(kBytes.data(), c.size));
    // Skipping exactly to the end has to succeed, as U8PastEnd does with 3 of 3. The checks below
    // need this start position and a clear flag, so the test stops if it fails.
    ASSERT_TRUE(reader.Skip(c.start));
    EXPECT_EQ(c.value, c.read(reader));
    EXPECT_EQ(c.positionAfter, reader.Position());
    EXPECT_EQ(c.size - c.positionAfter, reader.Remaining());
    EXPECT_EQ(c.overflow, reader.Overflow());
}

// The row's name becomes part of the test name, so it must be unique in the table and made of
// characters GoogleTest accepts, without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Cases, ByteReaderRead, testing::ValuesIn(kReads),
                         [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(ByteReaderTest, OverflowIsStickyAndLaterReadsInRangeStillWork) {
    ByteReader reader(kBytes);
    // Leaves two of the eight bytes: too few for the LE32 that follows, exactly enough for the
    // LE16 after it.
    reader.Skip(6);
    EXPECT_EQ(0u, reader.LE32());
    ASSERT_TRUE(reader.Overflow());
    // A failed read consumed nothing, so the bytes still there read as they are; the flag stays.
    EXPECT_EQ(0x0807, reader.LE16());
    EXPECT_TRUE(reader.Overflow());
    // Going back to the start does not clear the flag either, so a caller can run a series of
    // reads and check Overflow once at the end.
    reader.Seek(0);
    EXPECT_EQ(0x01, reader.U8());
    EXPECT_TRUE(reader.Overflow());
}

TEST(ByteReaderTest, SubReaderOverflowStaysInsideIt) {
    ByteReader parent(kBytes);
    parent.Skip(1);
    // Takes offsets 1 to 3 and moves the parent past them at once, however much of the payload is
    // read later.
    ByteReader payload = parent.Sub(3);
    EXPECT_EQ(4u, parent.Position());
    EXPECT_EQ(3u, payload.Size());

    EXPECT_EQ(0x0302, payload.LE16());
    EXPECT_EQ(0u, payload.LE16()); // one byte left in the payload: the parent's next byte is not read
    EXPECT_TRUE(payload.Overflow());
    // The refused LE16 left this last payload byte in place, so a shorter read still gets it.
    EXPECT_EQ(0x04, payload.U8());
    // Offsets 2 and 3 are needed but the payload ends after 2. Reading on would pick up the
    // parent's 0x05.
    EXPECT_EQ(0u, payload.LE16At(2));

    EXPECT_FALSE(parent.Overflow());
    EXPECT_EQ(4u, parent.Position());
    EXPECT_EQ(0x0605, parent.LE16());
}

TEST(ByteReaderTest, SubReaderLongerThanWhatRemainsOverflowsBothAndConsumesNothing) {
    ByteReader parent(kBytes);
    parent.Skip(5);
    // Four bytes are asked for and three remain.
    ByteReader payload = parent.Sub(4);
    EXPECT_TRUE(parent.Overflow());
    EXPECT_EQ(5u, parent.Position());
    // Checked before any read from the payload, so the flag must come from Sub itself. Code that
    // looks only at the payload still learns that it is not there.
    EXPECT_TRUE(payload.Overflow());
    EXPECT_EQ(0u, payload.Size());
    EXPECT_EQ(0u, payload.U8());

    // The exact rest is a whole payload.
    ByteReader exact(kBytes);
    exact.Skip(5);
    ByteReader rest = exact.Sub(3);
    EXPECT_FALSE(exact.Overflow());
    EXPECT_EQ(0u, exact.Remaining());
    EXPECT_EQ(0x080706u, rest.LE16() | std::uint32_t{rest.U8()} << 16);
    EXPECT_FALSE(rest.Overflow());
}

TEST(ByteReaderTest, ReadsTheBytesOfARecordInMemoryOrder) {
    // Made of bytes alone, so it has no padding and its size and layout do not depend on the
    // host's byte order.
    struct Record {
        std::uint8_t bytes[6];
    };
    const Record record{{0x10, 0x20, 0x30, 0x40, 0x50, 0x60}};
    ByteReader reader = ByteReader::Over(record);
    EXPECT_EQ(6u, reader.Size());
    EXPECT_EQ(0x2010, reader.LE16At(0));
    // Covers offsets 2 to 5, the last four bytes, and so ends exactly at the record's end without
    // setting the flag.
    EXPECT_EQ(0x60504030u, reader.LE32At(2));
    EXPECT_FALSE(reader.Overflow());
}

} // namespace
