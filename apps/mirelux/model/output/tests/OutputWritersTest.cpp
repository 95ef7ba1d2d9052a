// The output file writers against golden files: CSV bytes, single-frame tsq files and rendered images.
#include "mireluxkit/OutputTestKit.h"

#include <gtest/gtest.h>

#include <array>

#include "model/recording/QvLinkTsqFiles.h"
#include "testkit/TempDir.h"

#include "qv_link/QvLinkTsq.h"

#include <QFontDatabase>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>

using namespace outputtest;
namespace fs = std::filesystem;

namespace {

// 0.125f is exact in binary, so it is a true tie at two decimals. Values such as -1.005f and
// 29.994999f are the nearest float to their text, so that float decides which way they round.
// -0.001f has to keep its sign as "-0.00".
const std::vector<std::vector<float>> kTemperatures = {
    {0.125f, 0.135f, -1.005f, 25.0f}, {-0.001f, 100.999f, 36.6f, -40.0f}, {1234.5f, 0.0f, 29.994999f, 0.005f}};

// Row 0 sets the width for the whole grid, so at least one row is needed and each row must be as
// long as the first. A longer row would run into the cells of the next one. Pixels are stored row
// by row, at y * width + x.
std::unique_ptr<_output_frame_info_> Grid(const std::vector<std::vector<float>>& rows) {
    auto s = std::make_unique<_output_frame_info_>(int(rows[0].size()), int(rows.size()));
    for (std::size_t y = 0; y < rows.size(); ++y)
        for (std::size_t x = 0; x < rows[y].size(); ++x)
            s->m_temp[y * rows[0].size() + x] = rows[y][x];
    return s;
}

// ROI 3 on a 5 x 4 frame: a 3 x 2 box at (1, 1) whose corners lie outside the ellipse.
void FillRoiFrame(_output_frame_info_& s) {
    // Each value tells its own position: units are the column, tens the row. A cell that reads
    // 23.25 can only come from column 3, row 2, so a shifted or swapped read shows in the text.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            s.m_temp[std::size_t(y) * 5 + x] = float(x) + 10.0f * float(y) + 0.25f;
    // The mask holds one bit per ROI, so a pixel can belong to several. Bit 7 is set next to bit 3
    // to make the writer test its own bit; comparing the whole mask with 1 << 3 would miss these
    // pixels.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 1}, {1, 2}, {2, 2}, {3, 2}})
        s.m_roiMask[std::size_t(y) * 5 + x] = 1u << 3 | 1u << 7;
    s.m_roiMask[0] = 1u << 3; // outside the box: never written
    // The order is x, y, width, height: columns 1 to 3 and rows 1 to 2. Of these six pixels (1, 1)
    // and (3, 1) have no mask bit, which leaves the four set above.
    s.m_roiBox = {1, 1, 3, 2};
}

// m_nIndex is what the last argument of OutputStatROICSV is matched against: 4 finds this ROI and
// 5 finds nothing. Changing it here means changing those calls and the statistics golden.
_output_roi_info_ StatRoi() {
    _output_roi_info_ r;
    r.m_nIndex = 4;
    r.m_bInUse = 1;
    r.m_strName = "Kiln Door";
    r.m_fMin = -12.5f;
    r.m_fMax = 98.765f;
    r.m_fAvg = 31.2f;
    r.m_fStd = 4.005f;
    r.m_nPixelCount = 1200;
    r.m_fEmissivity = 0.95f;
    r.m_fAtmTemp = 20.0f;
    r.m_fAtmTrans = 1.0f;
    r.m_fZeroOffset = -0.5f;
    return r;
}

// A manager on a fake clock and a one-ROI statistics snapshot, as the statistics CSV takes them.
struct StatisticsRig {
    StatisticsRig() {
        COutputListManager::Services services;
        services.clock = &clock;
        manager.SetServices(services);
        // The ROI numbered 4 sits in slot 0, so a lookup by array position instead of by m_nIndex
        // would fail these tests.
        snapshot.m_roi[0] = StatRoi();
        snapshot.m_nROICount = 1;
    }
    // The manager is handed a pointer to this clock. Members are destroyed in reverse order of
    // declaration, so the clock has to stay above the manager to outlive it.
    FakeClock clock;
    COutputListManager manager{0, FrameSource::Camera};
    _output_frame_info_ snapshot{2, 2};
};

// Writes the four CSV kinds into dir; the statistics file gets two rows.
void WriteAllCsv(const fs::path& dir) {
    StatisticsRig rig;
    FakeClock& clock = rig.clock;
    COutputListManager& manager = rig.manager;

    // The frame, isotherm and ROI writers take the path as a variable they may change, because a
    // name already in use makes them pick another. It is therefore set anew before each call. The
    // statistics path is const, since both of its calls must reach the same file.
    QString path = QString::fromStdString((dir / "temperature.csv").string());
    EXPECT_TRUE(COutputListManager::OutputFrameCSV(path, *Grid(kTemperatures)));
    path = QString::fromStdString((dir / "isotherm.csv").string());
    // The band is closed at both ends. 30 and 40 lie exactly on the limits and are written, while
    // 29.99 and 40.01 lie just outside and leave empty cells.
    EXPECT_TRUE(COutputListManager::OutputIsothermCSV(path, *Grid({{30.0f, 40.0f, 29.99f}, {40.01f, 35.0f, -5.0f}}),
                                                      30.0f, 40.0f));
    _output_frame_info_ roi(5, 4);
    FillRoiFrame(roi);
    path = QString::fromStdString((dir / "roi.csv").string());
    EXPECT_TRUE(COutputListManager::OutputROICSV(path, roi, 3, -1));

    const _output_frame_info_& stat = rig.snapshot;
    const QString statPath = QString::fromStdString((dir / "statistics.csv").string());
    EXPECT_TRUE(manager.OutputStatROICSV(statPath, stat, 4));
    // One millisecond later than the first row, so the two rows carry different times and the
    // golden shows that the time is taken anew for each call.
    clock.SetMillisecond(346);
    EXPECT_TRUE(manager.OutputStatROICSV(statPath, stat, 4));
}

// Reads back the names WriteAllCsv uses, so a kind added there needs its name here and a golden of
// the same name in the data folder.
void ExpectGoldenCsv(const fs::path& dir) {
    for (const char* name : {"temperature.csv", "isotherm.csv", "roi.csv", "statistics.csv"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFile(dir / name), ReadFile(DataDir() / name));
    }
}

} // namespace

TEST(OutputCsv, FilesEqualTheGoldensByteForByte) {
    qvtest::TempDir dir;
    WriteAllCsv(dir.Path());
    ExpectGoldenCsv(dir.Path());
}

TEST(OutputCsv, CellsMatchPrintfOverTheWholeFloatRange) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Exact ties (0.125, -2.375), negatives that round to "-0.00", values near the fast formatting's
    // limit and where its cents pass 2^32, huge, tiny and subnormal ones, NaN and the infinities.
    std::vector<float> values = {0.125f,       -2.375f,       0.375f,         1e9f,        -1e9f,        999999999.0f,
                                 999999936.0f, 3.4e38f,       -3.4e38f,       -1e-30f,     0.0f,         -0.0f,
                                 -0.004f,      -0.005f,       0.005f,         0.015f,      2.675f,       -2.675f,
                                 0.995f,       -99.995f,      42949672.0f,    42949676.0f, -42949672.0f, 1e-45f,
                                 -1e-45f,      std::nanf(""), -std::nanf(""), kInf,        -kInf,        9.995f};
    // The fixed seed gives the same values in every run, so a failure can be repeated. The
    // unsigned multiplication wraps modulo 2^32, which the generator relies on.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        float v;
        // The 32 random bits are taken as a float's bit pattern, which spreads the values over the
        // exponents instead of crowding them into one range. NaN and infinite patterns are skipped
        // here, as the list above already has them.
        std::uint32_t bits = seed;
        std::memcpy(&v, &bits, sizeof v);
        if (std::isfinite(v))
            values.push_back(v);
        // Thousandths from -1000.000 to 999.999: a remainder of 1002675 gives 2.675. The cast to a
        // signed type comes before the subtraction, otherwise small remainders would wrap to huge
        // positive numbers.
        values.push_back(float(std::int32_t(seed % 2000000u) - 1000000) / 1000.0f);
        // Eighths are exact in binary, so each value ending in .125, .375, .625 or .875 is a true
        // tie at two decimals, the case where a fast rounding most easily departs from printf.
        values.push_back(float(std::int32_t(seed % 80000u) - 40000) / 8.0f);
    }
    // All values form a single row, so just the last one is followed by a line end and the others
    // by a comma.
    auto s = std::make_unique<_output_frame_info_>(int(values.size()), 1);
    std::copy(values.begin(), values.end(), s->m_temp.begin());
    std::string expected;
    for (std::size_t i = 0; i < values.size(); ++i) {
        expected += PrintfFixed2(double(values[i]));
        expected += i + 1 < values.size() ? "," : "\r\n";
    }
    qvtest::TempDir dir;
    QString path = QString::fromStdString((dir / "many.csv").string());
    ASSERT_TRUE(COutputListManager::OutputFrameCSV(path, *s));
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing two texts of tens of thousands
    // of cells.
    EXPECT_TRUE(ReadFile(dir / "many.csv") == expected);
}

// Every count of whole digits the short form writes (one to four) and the step to the long form at
// 10000, with the values next to each rounding boundary, on rows of several cells: each row's last
// cell ends the line, whatever its length. The isotherm file leaves the cells out of its band empty.
TEST(OutputCsv, CellsMatchPrintfAtEveryDigitCountAndRowEnd) {
    std::vector<float> values;
    // Apart from the last, each boundary is where rounding can carry into a new digit or cent:
    // around 9.995 the text is "9.99" or "10.00", one character longer.
    for (const float boundary : {0.005f, 0.995f, 9.995f, 99.995f, 999.995f, 9999.995f, 99999.995f, 1000000.0f}) {
        for (const float sign : {1.0f, -1.0f}) {
            // Four steps towards zero, then nine values outwards: the fifth is the boundary
            // itself, with its four nearest floats on either side. For the negative sign the
            // outward target is -1e30, so the walk mirrors the positive one.
            float v = sign * boundary;
            for (int i = 0; i < 4; ++i)
                v = std::nextafter(v, 0.0f);
            for (int i = 0; i < 9; ++i, v = std::nextafter(v, sign * 1e30f))
                values.push_back(v);
        }
    }
    // Cents and half cents over the short form's whole range, in steps that reach every digit.
    for (int cents = -1000013; cents <= 1000013; cents += 997) {
        // The step of 997 ends in 7, so the last digit of the cents passes through all ten digits.
        // The range starts at -10000.13, just past the step to the long form. The second value
        // lies half a cent further, next to a rounding boundary.
        values.push_back(float(cents) / 100.0f);
        values.push_back((float(cents) + 0.5f) / 100.0f);
    }
    constexpr int kWidth = 7;
    // The grid must be a full rectangle, as the division below would drop an incomplete row. The
    // loops above give 144 + 4014 = 4158 values, which is 594 rows of 7, so padding is added once
    // a change to them leaves a remainder.
    while (values.size() % kWidth != 0)
        values.push_back(0.5f);
    const int height = int(values.size() / kWidth);
    auto s = std::make_unique<_output_frame_info_>(kWidth, height);
    std::copy(values.begin(), values.end(), s->m_temp.begin());
    constexpr float kLow = -100.0f, kHigh = 1000.0f;
    std::string expected, expectedBand;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string cell = PrintfFixed2(double(values[i]));
        const char* end = (i + 1) % kWidth == 0 ? "\r\n" : ",";
        expected += cell + end;
        // A value outside the band loses its text but keeps its separator, so later cells stay in
        // their columns. The limits apply to the value and not to its rounded text: 1000.004 would
        // print as 1000.00 but lies outside.
        expectedBand += (kLow <= values[i] && values[i] <= kHigh ? cell : std::string()) + end;
    }
    qvtest::TempDir dir;
    QString path = QString::fromStdString((dir / "digits.csv").string());
    ASSERT_TRUE(COutputListManager::OutputFrameCSV(path, *s));
    EXPECT_TRUE(ReadFile(dir / "digits.csv") == expected);
    path = QString::fromStdString((dir / "band.csv").string());
    ASSERT_TRUE(COutputListManager::OutputIsothermCSV(path, *s, kLow, kHigh));
    EXPECT_TRUE(ReadFile(dir / "band.csv") == expectedBand);
}

TEST(OutputCsv, CommaDecimalLocaleWritesTheSameBytes) {
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8"}) {
        // setlocale returns null for a locale that is not installed and then changes nothing. The
        // first success stays in force for the whole process, so the writers below run under it.
        if (std::setlocale(LC_NUMERIC, name)) {
            found = name;
            break;
        }
    }
    if (!found)
        GTEST_SKIP() << "No locale with a decimal comma is installed on this machine.";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    qvtest::TempDir dir;
    WriteAllCsv(dir.Path());
    // The numeric locale belongs to the process, so it is put back once the files are written and
    // before later tests format numbers.
    std::setlocale(LC_NUMERIC, "C");
    ExpectGoldenCsv(dir.Path());
}

TEST(OutputCsv, RoiOutsideTheImageOrUnknownWritesNoStrayCells) {
    qvtest::TempDir dir;
    _output_frame_info_ s(5, 4);
    FillRoiFrame(s);
    // A box beyond the image is clamped to it; an index outside 0-19 matches no pixel.
    s.m_roiBox = {3, 2, 40, 90};
    QString path = QString::fromStdString((dir / "clamped.csv").string());
    ASSERT_TRUE(COutputListManager::OutputROICSV(path, s, 3, -1));
    // The box starting at (3, 2) is cut to columns 3 to 4 and rows 2 to 3. Of these four pixels
    // the mask holds (3, 2), with 3 + 20 + 0.25 = 23.25; the others become empty cells.
    EXPECT_EQ(ReadFile(dir / "clamped.csv"), "23.25,\r\n,\r\n");
    path = QString::fromStdString((dir / "none.csv").string());
    ASSERT_TRUE(COutputListManager::OutputROICSV(path, s, 25, -1));
    EXPECT_EQ(ReadFile(dir / "none.csv"), ",\r\n,\r\n");
}

TEST(OutputCsv, StatisticsStartAgainWithAHeaderWhenTheFileWasDeleted) {
    qvtest::TempDir dir;
    StatisticsRig rig;
    COutputListManager& manager = rig.manager;
    const _output_frame_info_& s = rig.snapshot;
    const QString path = QString::fromStdString((dir / "stat.csv").string());
    ASSERT_TRUE(manager.OutputStatROICSV(path, s, 4));
    // The manager has already written a header to this path, so the next call must look at the
    // file itself to learn that a header is needed again.
    fs::remove(dir / "stat.csv");
    ASSERT_TRUE(manager.OutputStatROICSV(path, s, 4));
    const std::string text = ReadFile(dir / "stat.csv");
    // rfind from position 0 is a "starts with" test. Two line ends then mean one header and one
    // row, so nothing of the deleted file's row comes back.
    EXPECT_EQ(text.rfind("Time,", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    // A ROI the snapshot does not hold writes nothing.
    EXPECT_FALSE(manager.OutputStatROICSV(path, s, 5));
    EXPECT_EQ(ReadFile(dir / "stat.csv"), text);
}

// A full drive cuts a statistics row short: the rows written before stay as they were, and a new
// file without one whole row is removed.
TEST(OutputCsv, StatisticsRowCutShortByAFullDiskLeavesTheWholeRows) {
    qvtest::TempDir dir;
    StatisticsRig rig;
    COutputListManager& manager = rig.manager;
    const _output_frame_info_& s = rig.snapshot;
    const QString path = QString::fromStdString((dir / "stat.csv").string());
    ASSERT_TRUE(manager.OutputStatROICSV(path, s, 4));
    const std::string before = ReadFile(dir / "stat.csv");
    const QString fresh = QString::fromStdString((dir / "fresh.csv").string());
    {
        // The limit leaves room for ten bytes after the existing content, so the new row starts to
        // fit but cannot be completed. The call has to report failure and take the partial row off
        // again.
        FileSizeLimit full(before.size() + 10);
        ASSERT_TRUE(full.Ok());
        EXPECT_FALSE(manager.OutputStatROICSV(path, s, 4));
    }
    {
        // Here the file does not exist yet and ten bytes cannot hold a header and a row, so what
        // was begun must disappear entirely.
        FileSizeLimit full(10);
        ASSERT_TRUE(full.Ok());
        EXPECT_FALSE(manager.OutputStatROICSV(fresh, s, 4));
    }
    EXPECT_EQ(ReadFile(dir / "stat.csv"), before);
    EXPECT_FALSE(fs::exists(dir / "fresh.csv"));
}

TEST(OutputCsv, ANewFileNeverReplacesAnExistingOne) {
    qvtest::TempDir dir;
    qvtest::TempDir::Write(dir / "taken.csv", "keep");
    qvtest::TempDir::Write(dir / "taken(1).csv", "keep too");
    QString path = QString::fromStdString((dir / "taken.csv").string());
    ASSERT_TRUE(COutputListManager::OutputFrameCSV(path, *Grid(kTemperatures)));
    // The writer reports the name it really used through path. taken.csv and taken(1).csv are in
    // use, so the number goes up to 2.
    EXPECT_EQ(path.toStdString(), (dir / "taken(2).csv").string());
    EXPECT_EQ(ReadFile(dir / "taken.csv"), "keep");
    EXPECT_EQ(ReadFile(dir / "taken(1).csv"), "keep too");
    EXPECT_EQ(ReadFile(dir / "taken(2).csv"), ReadFile(DataDir() / "temperature.csv"));
}

// ---- single-frame tsq -------------------------------------------------------------------------

namespace {

struct TsqRig {
    // The clock and the tsq service are passed to the manager as pointers and are declared before
    // it, so they are destroyed after it.
    FakeClock clock;
    QvLinkTsqFiles tsq;
    COutputListManager manager{0, FrameSource::Camera};
    std::unique_ptr<_output_data_info_> job;
    FakeSource source{640, 480};

    TsqRig() {
        COutputListManager::Services services;
        services.clock = &clock;
        services.tsq = &tsq;
        manager.SetServices(services);
        job = std::make_unique<_output_data_info_>(0, kExportSingleFrame, 640, 480, -1, -1);
    }
    // Fills the job's own first snapshot and returns a reference into it, so the result is valid
    // as long as the job. The raw buffer copied here includes the trailer row behind the picture.
    _output_frame_info_& Fill() {
        _output_frame_info_& s = *job->m_snapshots[0];
        s.m_camData = source.m_camData;
        std::copy(source.m_raw.begin(), source.m_raw.end(), s.m_raw.begin());
        source.GetViewFacts(s);
        return s;
    }
};

} // namespace

TEST(OutputSingleFrame, HeadersEqualTheGoldenAndTheFrameReadsBack) {
    qvtest::TempDir dir;
    TsqRig rig;
    _output_frame_info_& s = rig.Fill();
    // Copied before the call, so the comparison below does not depend on what the writer does to
    // the snapshot's buffer.
    const std::vector<std::uint16_t> sent = s.m_raw;
    QString path = QString::fromStdString((dir / "frame.tsq").string());
    ASSERT_TRUE(rig.manager.OutputSingleFrame(*rig.job, s, path));
    EXPECT_EQ(rig.job->m_nTsqFrameCount, 0u);
    EXPECT_EQ(rig.job->m_nModelCode, 0x20);

    const std::string bytes = ReadFile(dir / "frame.tsq");
    // Makes sure that something follows the headers. Their 1022 bytes are compared with the
    // golden, while the frame behind them is checked by reading it back.
    ASSERT_GT(bytes.size(), 1022u);
    EXPECT_EQ(bytes.substr(0, 1022), ReadFile(DataDir() / "singleframe_headers.bin"));

    // Read back through the camera SDK: pixels and trailer equal, with recorder mask 1.
    void* file = nullptr;
    IRF_IR_FILE_HEADER_T header{};
    IRF_IR_CAM_DATA_T cam{};
    // Sized like the raw buffer, so there is room for the trailer row behind the picture. cam
    // keeps pointers to this buffer and to staging, so both must live until the file is closed.
    std::vector<std::uint16_t> read(sent.size(), 0);
    std::vector<std::uint8_t> staging(IRF_STAGING_SIZE);
    cam.pFrame = read.data();
    cam.frameCapacity = std::uint32_t(read.size());
    cam.pStaging = staging.data();
    // Both are set by the open call: the file's length in bytes and the offset of the first frame.
    // The marker, value and time take 16 bytes, as much as 8 pixels, so with the padding they fill
    // one row of 1280 bytes. The expected length is 1022 + 1280 + 615680 = 617982.
    long size = 0, first = 0;
    std::string p = path.toStdString();
    ASSERT_EQ(QVSDK_OpenTSQ(&file, p.data(), &header, &cam, &size, &first), 1);
    unsigned long pos = std::uint32_t(first);
    int value = 0;
    long long time = 0;
    // The reader answers end-of-file together with the last frame.
    EXPECT_EQ(
        QVSDK_ReadForward(file, read.data(), 640 * 480, std::uint32_t(size), &pos, &value, &time, false, 0x20, &cam),
        -6);
    // Headers, the frame's marker, value and time, the time row's padding, the frame and its trailer row.
    EXPECT_EQ(size, 1022 + 16 + (640 - 8) * 2 + 640 * 481 * 2);
    EXPECT_EQ(QVSDK_CloseTSQ(&file, &cam), 1);
    std::vector<std::uint16_t> expected = sent;
    const std::uint32_t mask = 1;
    // The one difference from what was sent is the recorder mask, four bytes at byte 320 of the
    // trailer row. The offset counts bytes, hence the cast: added to the 16-bit pointer it would
    // land at byte 640.
    std::memcpy(reinterpret_cast<std::uint8_t*>(expected.data() + 640 * 480) + 320, &mask, 4);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), read.begin()));
}

TEST(OutputSingleFrame, AFailedCreateOrASizeNoCameraHasIsAFailure) {
    qvtest::TempDir dir;
    TsqRig rig;
    _output_frame_info_& s = rig.Fill();
    // No folder can be created under /proc, so opening the file fails whatever rights the test
    // runs with.
    QString path = QStringLiteral("/proc/no-such-folder/frame.tsq");
    EXPECT_FALSE(rig.manager.OutputSingleFrame(*rig.job, s, path));
    // The writer would take a 384-pixel trailer row behind an 8 x 6 frame.
    _output_data_info_ small(0, kExportSingleFrame, 8, 6, -1, -1);
    path = QString::fromStdString((dir / "small.tsq").string());
    EXPECT_FALSE(rig.manager.OutputSingleFrame(small, *small.m_snapshots[0], path));
    // The refused size must not leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(dir / "small.tsq"));
}

// ---- rendered images --------------------------------------------------------------------------

namespace {

// Stands where the screen's colour bar draws itself: fills the area with the scale brush it is given
// and keeps what it was asked to draw.
struct BarStandIn : IOutputColorBarDrawing {
    void Draw(QPainter& target, int darkTheme, const QBrush* scaleBrush, const std::array<float, 257>& scale,
              const QRectF& area) const override {
        // The brush may be null, in which case the request is recorded and nothing is painted.
        if (scaleBrush)
            target.fillRect(area, *scaleBrush);
        std::lock_guard lock(m_lock);
        m_area = area;
        m_dark = darkTheme;
        // The scale has 257 entries, so 256 is the last one.
        m_top = scale[256];
    }
    mutable std::mutex m_lock;
    mutable QRectF m_area;
    // -1 is no value a test expects, so finding 0 afterwards also proves that Draw was called.
    mutable int m_dark = -1;
    mutable float m_top = 0;
};

struct ImageRig {
    FakeClock clock;
    COutputListManager manager{0, FrameSource::Camera};
    FakeSource source{64, 48};
    std::unique_ptr<_output_data_info_> job;
    std::shared_ptr<BarStandIn> bar = std::make_shared<BarStandIn>();

    explicit ImageRig(std::uint32_t kind) {
        // The static initialiser runs once per process, and the family is set on the class, not on
        // one manager. The font comes from the test data so that the text in the golden image does
        // not depend on the fonts installed. addApplicationFont answers -1 on failure, which then
        // fails each rig built.
        static const bool fontLoaded = [] {
            const int id = QFontDatabase::addApplicationFont(
                QString::fromStdString((DataDir() / "DejaVuSansMono-Bold.ttf").string()));
            if (id >= 0)
                COutputListManager::SetTextFontFamily(QFontDatabase::applicationFontFamilies(id).value(0));
            return id >= 0;
        }();
        EXPECT_TRUE(fontLoaded);
        COutputListManager::Services services;
        services.clock = &clock;
        manager.SetServices(services);
        job = std::make_unique<_output_data_info_>(0, int(kind), 64, 48, -1, -1);
        source.settings.m_bRealSize = true;
        source.settings.m_bIncColorBar = true;
        source.settings.m_bTimeStamp = true;
        source.settings.m_bTitle = true;
        source.settings.m_strTitleText = QStringLiteral("Kiln");
        source.settings.m_bShowMinMax = true;
        _output_alarm_info_ alarm;
        alarm.m_bOn = 1;
        alarm.m_conditionRois = {0};
        alarm.m_emphasisColor = 0x0000FF;
        alarm.m_nLineWidth = 4;
        source.alarms = {alarm, _output_alarm_info_{}};
        source.alarmOption = 1;
    }
    // The order matters: the options go into the job and the view facts into the snapshot before
    // CalcImageLayout, which reads both. Changes to source.settings must therefore come before
    // Fill, and a change made to the job afterwards needs the layout calculated again.
    _output_frame_info_& Fill() {
        _output_frame_info_& s = *job->m_snapshots[0];
        _output_frame_view_ v;
        source.GetFrame(v);
        // The view just points at the source's pixels, so they are copied into the snapshot. The
        // size is in bytes, four for each colour.
        std::memcpy(s.m_colour.data(), v.m_pColour, s.m_colour.size() * 4);
        std::memcpy(s.m_greyScale.data(), v.m_pGreyScale, sizeof s.m_greyScale);
        s.m_fMin = v.m_fMin;
        s.m_fMax = v.m_fMax;
        s.m_fMaxX = v.m_fMaxX;
        s.m_fMaxY = v.m_fMaxY;
        s.m_alarms = source.alarms;
        s.m_colorBar = bar;
        source.GetViewFacts(s);
        manager.CopyImageOptions(*job, source.settings);
        COutputListManager::CalcImageLayout(*job, s);
        return s;
    }
};

// Does nothing unless QV_ARTIFACT_DIR is set. The result of the save is ignored, so a failed save
// does not fail the test.
void SaveArtifact(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("QV_ARTIFACT_DIR")) {
        fs::create_directories(dir);
        image.save(QString::fromStdString((fs::path(dir) / name).string()));
    }
}

} // namespace

TEST(OutputImage, BandsAndColourBarSizeTheCanvas) {
    ImageRig rig(kExportBMP);
    _output_frame_info_& s = rig.Fill();
    // The bar's column is 10 px of margin, 30 px of bar and 50 px for labels, 90 in all. The title
    // above and the stamp band below add 40 px each to the height.
    EXPECT_EQ(rig.job->m_fCanvasWidth, 64 + 90);
    EXPECT_EQ(rig.job->m_fCanvasHeight, 48 + 80);
    EXPECT_EQ(rig.job->m_imageRect[1], 40.0f);
    // The bar draws itself 10 px inside its column (image top to the stamp band), 50 px left for labels,
    // over the snapshot's scale.
    (void)rig.manager.DrawOutputImage(*rig.job, s);
    EXPECT_EQ(rig.bar->m_area, QRectF(64 + 10, 40 + 10, 30, 48 - 20));
    EXPECT_EQ(rig.bar->m_dark, 0);
    EXPECT_EQ(rig.bar->m_top, s.m_greyScale[256]);
    // Not real size: the screen's client area is the image.
    s.m_nClientWidth = 200;
    s.m_nClientHeight = 150;
    // With the title off and the stamp over the image no band is left, so the height is the
    // client's 150, and the width is 200 plus the bar's 90.
    rig.job->m_bRealSize = false;
    rig.job->m_bTitle = false;
    rig.job->m_nTimeStampLoc = 1;
    COutputListManager::CalcImageLayout(*rig.job, s);
    EXPECT_EQ(rig.job->m_fCanvasWidth, 290);
    EXPECT_EQ(rig.job->m_fCanvasHeight, 150);
}

TEST(OutputImage, BmpEqualsTheGoldenAndPngAndJpegDecodeToIt) {
    qvtest::TempDir dir;
    QImage bmp;
    // BMP has to come first: its decoded picture is the reference for the other two.
    for (std::uint32_t kind : {kExportBMP, kExportPNG, kExportJPEG}) {
        ImageRig rig(kind);
        _output_frame_info_& s = rig.Fill();
        const char* name = kind == kExportBMP ? "export.bmp" : kind == kExportPNG ? "export.png" : "export.jpg";
        QString path = QString::fromStdString((dir / name).string());
        ASSERT_TRUE(rig.manager.OutputImage(s, *rig.job, path)) << name;
        QImage decoded(path);
        ASSERT_FALSE(decoded.isNull()) << name;
        EXPECT_EQ(decoded.width(), 64 + 90);
        EXPECT_EQ(decoded.height(), 48 + 80);
        SaveArtifact(decoded, kind == kExportPNG ? "output_export.png" : "output_export_other.png");
        // QImage counts pictures of different formats as unequal, so each one is brought to the
        // same format before the comparison.
        decoded = decoded.convertToFormat(QImage::Format_RGB32);
        if (kind == kExportBMP) {
            // A deliberate change of the drawing renews the golden with QV_UPDATE_GOLDEN=1.
            if (std::getenv("QV_UPDATE_GOLDEN"))
                fs::copy_file(dir / name, DataDir() / "export.bmp", fs::copy_options::overwrite_existing);
            EXPECT_TRUE(ReadFile(dir / name) == ReadFile(DataDir() / "export.bmp")) << "differs from the golden BMP";
            bmp = decoded;
        } else if (kind == kExportPNG) {
            EXPECT_EQ(decoded, bmp);
        } else {
            // JPEG is lossy, so the mean difference per colour channel is limited instead: the sum
            // over 154 x 128 pixels and three channels is divided by 59136 and must stay below 10
            // of 255 levels.
            double error = 0;
            for (int y = 0; y < bmp.height(); ++y)
                for (int x = 0; x < bmp.width(); ++x) {
                    const QRgb a = bmp.pixel(x, y), b = decoded.pixel(x, y);
                    error +=
                        std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
                }
            EXPECT_LT(error / (3.0 * bmp.width() * bmp.height()), 10.0);
        }
    }
}

TEST(OutputImage, TheFourthByteOfTheColoursDoesNotChangeThePicture) {
    // The frame pipeline leaves it 0: the picture must not turn black for that.
    qvtest::TempDir dir;
    std::array<QImage, 2> pictures;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        ImageRig rig(kExportPNG);
        _output_frame_info_& s = rig.Fill();
        // The first picture gets a fourth byte of 255 throughout, the second 0; the colour bytes
        // stay the same in both.
        for (std::uint32_t& c : s.m_colour)
            c = i == 0 ? (c | 0xFF000000u) : (c & 0x00FFFFFFu);
        QString path = QString::fromStdString((dir / ("alpha" + std::to_string(i) + ".png")).string());
        ASSERT_TRUE(rig.manager.OutputImage(s, *rig.job, path));
        pictures[i] = QImage(path).convertToFormat(QImage::Format_RGB32);
    }
    // Two null images compare equal, so without this check two failed reads would pass.
    ASSERT_FALSE(pictures[0].isNull());
    EXPECT_EQ(pictures[0], pictures[1]);
}

// Placement 0 adds a band below the image for the stamp; 1 writes it over the image's bottom.
TEST(OutputImage, StampPlacementZeroIsABandBelowTheImageOneIsOverIt) {
    for (std::uint32_t loc : {0u, 1u}) {
        SCOPED_TRACE(loc);
        ImageRig rig(kExportPNG);
        // Set before Fill, which copies the settings into the job and calculates the layout from
        // them.
        rig.source.settings.m_nTimeStampLoc = loc;
        _output_frame_info_& s = rig.Fill();
        const QImage picture = rig.manager.DrawOutputImage(*rig.job, s).convertToFormat(QImage::Format_RGB32);
        const int imageBottom = 40 + 48;
        EXPECT_EQ(picture.height(), loc == 0 ? imageBottom + 40 : imageBottom);
        // Below the stamp's text, 8 rows above the canvas bottom: the band, or the frame's own pixel.
        const QRgb at = picture.pixel(10, picture.height() - 8);
        // With the stamp over the image the canvas is 88 rows high, so the sampled row is 80. Less
        // the 40 of the title this is image row 40, or 48 - 8. The fourth byte is set because a
        // picture without alpha answers 255 there.
        const QRgb frame = s.m_colour[std::size_t(48 - 8) * 64 + 10] | 0xFF000000u;
        EXPECT_EQ(at, loc == 0 ? qRgb(100, 100, 100) : frame);
    }
}

TEST(OutputImage, DateOrdersOfTheTimeStamp) {
    FakeClock clock;
    // The fake clock stands at 5 January, so day and month differ and a swapped order shows.
    const platform::LocalTime t = clock.Now();
    EXPECT_EQ(COutputListManager::GetDateTimeText(0, t), QStringLiteral("2024/01/05 14:30:12.345"));
    EXPECT_EQ(COutputListManager::GetDateTimeText(1, t), QStringLiteral("01/05/2024 14:30:12.345"));
    EXPECT_EQ(COutputListManager::GetDateTimeText(2, t), QStringLiteral("05/01/2024 14:30:12.345"));
    // An unknown order gives an empty text, not one of the other three.
    EXPECT_EQ(COutputListManager::GetDateTimeText(3, t), QString());
}
