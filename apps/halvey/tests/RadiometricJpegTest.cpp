// The radiometric JPEG reader on synthetic files: result codes, messages and the parameter block.
#include "HalveyFixture.h"

#include <QByteArray>

#include <algorithm>
#include <functional>
#include <ostream>

namespace halveytest {
namespace {

// One row of the table that drives ReaderTable: the file to build, the code ReadIRInfo must return
// for it, the box it must show and the block it must leave behind.
struct ReaderCase {
    const char* name;
    // Called inside the test body, so the images are encoded when a case runs and not while the
    // static table is initialised.
    std::function<QByteArray()> bytes;
    // In the rows below, 1 means a kind 0 block was stored, 0 that none was found, and 255 that
    // reading failed.
    int result;
    const char* message;    // nullptr: no box
    std::uint8_t blockSeed; // seed of the payload expected in the block (result 1)
};

// The pattern doesn't depend on the size, so a 300-byte payload begins with the same 256 bytes as
// the default one. That lets one expected value serve both.
QByteArray Payload(std::uint8_t seed, int size = 256) {
    return ParamPayload(Params{}, size, seed);
}

const ReaderCase kCases[] = {
    {"PlainJpeg", [] { return PlainJpeg(); }, 0, nullptr, 0},
    {"ParamBlockAfterApp0", [] { return Splice(PlainJpeg(), {WzSegment(0, Payload(11, 300))}); }, 1, nullptr, 11},
    {"ParamBlockRightAfterSoi", [] { return Splice(PlainJpeg(), {WzSegment(0, Payload(12))}, Where::AfterSoi); }, 1,
     nullptr, 12},
    {"KindOneThenKindZero",
     [] {
         // The two seeds differ, so storing the kind 1 payload by mistake would fail the block
         // comparison.
         return Splice(PlainJpeg(), {WzSegment(1, Payload(21)), WzSegment(0, Payload(22))});
     },
     1, nullptr, 22},
    {"LaterKindZeroReplacesEarlier",
     [] {
         return Splice(PlainJpeg(), {WzSegment(0, Payload(31)), WzSegment(0, Payload(32))});
     },
     1, nullptr, 32},
    {"OnlyKindOne", [] { return Splice(PlainJpeg(), {WzSegment(1, Payload(41))}); }, 0, nullptr, 0},
    {"ExifThenParamBlock",
     [] {
         // AfterSoi puts both segments ahead of the writer's APP0, so the reader meets the Exif
         // APP1 first and has to pass over it.
         return Splice(PlainJpeg(), {ExifSegment(), WzSegment(0, Payload(51))}, Where::AfterSoi);
     },
     1, nullptr, 51},
    {"LengthBelowHeader", [] { return Splice(PlainJpeg(), {WzSegment(0, Payload(61, 100), 20)}); }, 255,
     "Invalid jpeg file", 0},
    {"LengthBelowTwo", [] { return Splice(PlainJpeg(), {WzSegment(0, Payload(62), 1)}); }, 255, "Invalid jpeg file", 0},
    {"ShortParamPayload", [] { return Splice(PlainJpeg(), {WzSegment(0, Payload(63, 100))}); }, 255,
     "Invalid jpeg file", 0},
    {"ShortPayloadOfOtherKindIsFine",
     [] {
         return Splice(PlainJpeg(), {WzSegment(2, Payload(64, 10)), WzSegment(0, Payload(65))});
     },
     1, nullptr, 65},
    {"PayloadCut",
     [] {
         const QByteArray file = Splice(PlainJpeg(), {WzSegment(0, Payload(71))});
         const int at = file.indexOf(QByteArray("\xFF\xE1", 2));
         // Keeps marker and length (4), the whole 32-byte header and 100 of the 256 payload bytes.
         return file.left(at + 4 + 32 + 100);
     },
     255, "Premature end of file?", 0},
    {"HeaderCut",
     [] {
         const QByteArray file = Splice(PlainJpeg(), {WzSegment(0, Payload(72))});
         const int at = file.indexOf(QByteArray("\xFF\xE1", 2));
         // Ends 10 bytes into the 32-byte header, which gives a different message from a cut in
         // the payload.
         return file.left(at + 4 + 10);
     },
     255, "Failed to read marker header!", 0},
    {"ExifCut",
     [] {
         const QByteArray file = Splice(PlainJpeg(), {ExifSegment()}, Where::AfterSoi);
         // Start marker (2), marker and length (4), then 20 of the 56 Exif body bytes.
         return file.left(2 + 4 + 20);
     },
     255, "Premature end of file?", 0},
    {"CutInsideLength", [] { return PlainJpeg().left(5); }, 255, "Premature end of file?", 0},
    {"App1CutInsideLength", [] { return QByteArray("\xFF\xD8\xFF\xE1\x00", 5); }, 255, "Failed to read marker header!",
     0},
    {"App1CutBeforeLength", [] { return QByteArray("\xFF\xD8\xFF\xE1", 4); }, 255, "Failed to read marker header!", 0},
    {"NoStartMarker", [] { return PlainJpeg().mid(2); }, 255, nullptr, 0},
    {"EmptyFile", [] { return QByteArray(); }, 255, nullptr, 0},
    {"App0LengthBelowTwo", [] { return Splice(PlainJpeg(), {Segment(0xE0, QByteArray(), 1)}, Where::AfterSoi); }, 255,
     "Invalid jpeg file", 0},
    {"App0Cut", [] { return QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10); }, 255, "Premature end of file?", 0},
    {"EndsAfterSoi", [] { return QByteArray("\xFF\xD8", 2); }, 0, nullptr, 0},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReaderCase. Without it, failures would print the struct's raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* os) {
    *os << c.name;
}

class ReaderTable : public HalveyTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderTable, ResultMessageAndBlock) {
    const ReaderCase& c = GetParam();
    const QString path = Write(QStringLiteral("case.jpg"), c.bytes());
    EXPECT_EQ(m_dlg->ReadIRInfo(path), c.result);
    if (c.message) {
        // Must be an ASSERT: the lines below index m_boxes[0]. It also rejects a second box for
        // the same error.
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, QString::fromLatin1(c.message));
        EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Error Message"));
    } else {
        // The streamed text is evaluated only on failure, so front() isn't reached while the
        // vector is empty.
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text.toStdString();
    }
    if (c.result == 1) {
        const QByteArray expected = Payload(c.blockSeed);
        const auto& block = m_dlg->ParamBlock();
        // The length comes from the block alone, so the block must not be larger than the 256
        // expected bytes.
        EXPECT_TRUE(
            std::equal(block.begin(), block.end(), reinterpret_cast<const std::uint8_t*>(expected.constData())));
    }
}

// The names become part of the test names, so each row needs a unique one made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Halvey, ReaderTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// Unlike an empty file, which gives 255, a path that can't be found gives 0.
TEST_F(HalveyTest, MissingFileFindsNothingQuietly) {
    EXPECT_EQ(m_dlg->ReadIRInfo(PathOf(QStringLiteral("absent.jpg"))), 0);
    EXPECT_TRUE(m_boxes.empty());
}

TEST(HalveyReader, DecodesLittleEndianValuesAtTheirOffsets) {
    // The values probe width and sign: -123 is stored as 85 FF, -40123 doesn't fit in 16 bits, and
    // 65535 would come back as -1 if read as signed.
    const QByteArray payload = ParamPayload(Params{-123, 2500, -40123, 950, 65535});
    halvey::ParamBlock block{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(payload.constData()), block.size(), block.begin());
    const halvey::IrParams p = halvey::DecodeParamBlock(block);
    EXPECT_EQ(p.level, -123);
    EXPECT_EQ(p.span, 2500);
    EXPECT_EQ(p.atmTemp, -40123);
    EXPECT_EQ(p.atmTrans, 950);
    EXPECT_EQ(p.emissivity, 65535);
}

TEST(HalveyReader, FormatsTwoDecimalsWithDot) {
    // The degree sign is spelled as its UTF-8 bytes. The literal is split because C is a hex digit
    // and would otherwise be taken into the \xB0 escape.
    EXPECT_EQ(halvey::FormatCelsius(-123 * 0.1f), "-12.30\xC2\xB0"
                                                  "C");
    EXPECT_EQ(halvey::FormatFixed2(950 * 0.001f), "0.95");
    // 23.456 has a third decimal, so this checks rounding up to 23.46 where truncation would give
    // 23.45.
    EXPECT_EQ(halvey::FormatCelsius(23456 * 0.001f), "23.46\xC2\xB0"
                                                     "C");
    EXPECT_EQ(halvey::FormatFixed2(0.0f), "0.00");
}

} // namespace
} // namespace halveytest
