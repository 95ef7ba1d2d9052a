#include "model/recording/QvLinkTsqFiles.h"
#include "model/recording/RawRecorder.h"
#include "model/recording/RecordFileNames.h"
#include "RecordingTestSupport.h"

#include "qv_link/QvByteReader.h"
#include "qv_link/QvLinkTsq.h"
#include "testkit/SmallFileSystem.h"
#include "testkit/TempDir.h"
#include "testkit/TsqReadBack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kStride = (kH + 2) * kW * 2;

// The camera SDK's writer with its size limit lowered to a few frames; write number `failAt`
// (from 1) is refused with the system's error `failErrno`, as a drive refuses it.
class LowLimitFiles : public ITsqFileApi {
public:
    explicit LowLimitFiles(std::uint64_t limit, int failAt = 0, int failErrno = 0)
        : m_limit(limit), m_failAt(failAt), m_failErrno(failErrno) {}
    std::int16_t Create(void** h, const std::string& p, const std::uint8_t* fh, const std::uint8_t* dh) override {
        m_size = kTsqFileHeaderSize + kTsqDataHeaderSize;
        return m_sdk.Create(h, p, fh, dh);
    }
    std::int16_t Write(void* h, const std::uint16_t* px, std::uint32_t n, std::uint32_t v, std::uint32_t* c,
                       std::uint8_t m) override {
        if (m_size > m_limit)
            return kTsqSizeLimit;
        if (++m_writes == m_failAt) {
            errno = m_failErrno;
            return kTsqWriteError;
        }
        const std::int16_t r = m_sdk.Write(h, px, n, v, c, m);
        if (r == kTsqOk)
            m_size += kStride;
        return r;
    }
    std::int16_t Close(void** h) override { return m_sdk.Close(h); }

private:
    QvLinkTsqFiles m_sdk;
    std::uint64_t m_limit;
    int m_failAt;
    int m_failErrno;
    int m_writes = 0;
    std::uint64_t m_size = 0;
};

// A camera frame of the test's size over `pixels` with its information block.
RawFrame FrameOf(std::vector<std::uint16_t>& pixels, std::array<std::uint8_t, 512>& info) {
    RawFrame f;
    f.raw = pixels.data();
    f.width = kW;
    f.height = kH;
    f.cameraInfo = info.data();
    return f;
}

// Every frame of a recording as the player reads it: pixels followed by the trailer row.
std::vector<std::vector<std::uint16_t>> ReadWithSdk(const std::string& path) {
    const qvtest::TsqReadBack file = qvtest::ReadTsq(path, kW, kH);
    EXPECT_EQ(file.opened, 1) << path;
    if (!file.gotFile)
        return {};
    EXPECT_EQ(file.first, 1022);
    EXPECT_EQ(file.header.width, kW);
    EXPECT_EQ((file.size - file.first) % static_cast<long>(kStride), 0);
    // The reader answers end-of-file together with the last frame.
    for (std::size_t i = 0; i < file.reads.size(); ++i)
        EXPECT_EQ(file.reads[i], i + 1 < file.reads.size() ? 1 : -6) << "frame " << i;
    EXPECT_EQ(file.closed, 1);
    return file.frames;
}

TEST(SdkRecordingTest, SplitFilesReadBackByTheSdkHoldEveryFrameOnce) {
    const qvtest::TempDir tmp{"sdk_recording_"};
    const fs::path& dir = tmp.Path();
    TestHost host;
    host.output = dir.string() + "/";
    LowLimitFiles files(1022 + 3 * kStride); // four frames a file
    std::array<std::uint8_t, 512> info{};
    info[4] = 0x21;
    info[5] = 0x20;
    std::vector<std::uint16_t> buffer(1024 * 769);

    {
        RawRecorder rec(host, files);
        const auto name = recording::ManualTsqName(dir.string(), "127.0.0.1", "", "20261217_050000000");
        ASSERT_TRUE(name);
        rec.RequestRAWRecord(0, name->path, name->nameTemplate);
        rec.RequestRAWRecord(1, "", "");
        std::vector<std::vector<std::uint16_t>> fed;
        std::vector<std::string> paths;
        for (int i = 0; i < 10; ++i) {
            for (std::size_t p = 0; p < buffer.size(); ++p)
                buffer[p] = static_cast<std::uint16_t>(i * 1000 + p % 977);
            RawFrame f = FrameOf(buffer, info);
            rec.Streaming2RAW(f);
            fed.emplace_back(buffer.begin(), buffer.begin() + kW * (kH + 1));
            if (paths.empty() || paths.back() != rec.Path())
                paths.push_back(rec.Path());
            if (i == 6)
                rec.FinishRAWRecord(0, true); // the alarm carries on alone
        }
        rec.FinishRAWRecord(1, true);
        EXPECT_FALSE(rec.IsRecording());

        ASSERT_EQ(paths.size(), 3u);
        std::vector<std::vector<std::uint16_t>> readBack;
        std::vector<std::size_t> counts;
        for (const auto& p : paths) {
            auto frames = ReadWithSdk(p);
            counts.push_back(frames.size());
            readBack.insert(readBack.end(), frames.begin(), frames.end());
        }
        EXPECT_EQ(counts, (std::vector<std::size_t>{4, 4, 2}));
        ASSERT_EQ(readBack.size(), fed.size());
        for (std::size_t i = 0; i < fed.size(); ++i) {
            EXPECT_TRUE(readBack[i] == fed[i]) << "frame " << i;
            const std::uint32_t mask =
                qvlink::ByteReader(std::as_bytes(std::span(readBack[i]).subspan(kW * kH))).LE32At(kTrailerMaskOffset);
            EXPECT_EQ(mask, i <= 6 ? 3u : 2u) << "frame " << i;
        }
    }
}

// The frames a recording was fed, each with pixels of its own.
struct Feeder {
    std::array<std::uint8_t, 512> info{};
    std::vector<std::uint16_t> buffer = std::vector<std::uint16_t>(std::size_t(kW) * (kH + 2));
    std::vector<std::vector<std::uint16_t>> fed;
    Feeder() {
        info[4] = 0x21;
        info[5] = 0x20;
    }
    void Feed(RawRecorder& rec) {
        const int i = int(fed.size());
        for (std::size_t p = 0; p < buffer.size(); ++p)
            buffer[p] = static_cast<std::uint16_t>(i * 1000 + p % 977);
        RawFrame f = FrameOf(buffer, info);
        rec.Streaming2RAW(f);
        fed.emplace_back(buffer.begin(), buffer.begin() + kW * (kH + 1));
    }
};

// The file holds exactly the first `count` frames fed, whole and in order: no gap, no cut frame.
void ExpectFirstFrames(const std::string& path, const Feeder& feeder, std::size_t count) {
    const auto frames = ReadWithSdk(path);
    ASSERT_EQ(frames.size(), count) << path;
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::uint16_t>& fed = feeder.fed[i];
        // The trailer's mask is the recorder's stamp; the pixels are the camera's.
        EXPECT_TRUE(std::equal(fed.begin(), fed.begin() + kW * kH, frames[i].begin())) << "frame " << i;
    }
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path());
    return out;
}

// A write the system refuses ends the recording at that frame: its file keeps the frames before it
// and the end tells how many and why; frames that come later write nothing, in no file.
TEST(SdkRecordingTest, AWriteTheSystemRefusesEndsTheRecordingWithTheFramesBeforeIt) {
    struct Case {
        const char* what;
        int failAt;    // the refused write, from 1
        int failErrno; // why
        std::uint64_t limit;
        std::size_t kept; // frames in the file the notice names
        const char* text; // before the path
        const char* key;
    };
    const std::uint64_t noLimit = 1ull << 40;
    const Case cases[] = {
        {"no space left", 3, ENOSPC, noLimit, 2, "Record RAW Stop: Disk full, 2 frames kept - ", "Record RAW Stop"},
        {"over the user's quota", 2, EDQUOT, noLimit, 1, "Record RAW Stop: Disk full, 1 frame kept - ",
         "Record RAW Stop"},
        {"an I/O error", 3, EIO, noLimit, 2, "Record RAW Fail: Input/output error, 2 frames kept - ",
         "Record RAW Fail"},
        {"no space for the first frame", 1, ENOSPC, noLimit, 0, "Record RAW Fail - No free hard disk space",
         "DISK_FREESPACE_NOT_ENOUGH_ERR"},
        {"no space for the first frame of a split", 5, ENOSPC, 1022 + 3 * kStride, 4,
         "Record RAW Stop: Disk full, 4 frames kept - ", "Record RAW Stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qvtest::TempDir tmp{"sdk_refused_"};
        TestHost host;
        host.output = tmp.Path().string() + "/";
        LowLimitFiles files(c.limit, c.failAt, c.failErrno);
        RawRecorder rec(host, files);
        const auto name = recording::ManualTsqName(tmp.Path().string(), "127.0.0.1", "", "20261217_050000000");
        ASSERT_TRUE(name);
        rec.RequestRAWRecord(0, name->path, name->nameTemplate);
        Feeder feeder;
        for (int i = 0; i < c.failAt; ++i)
            feeder.Feed(rec);
        EXPECT_FALSE(rec.IsRecording()) << "ended at the refused frame";
        EXPECT_EQ(rec.RecordMask(), 0u);
        const std::vector<fs::path> after = FilesIn(tmp.Path());
        for (int i = 0; i < 3; ++i)
            feeder.Feed(rec);
        EXPECT_EQ(FilesIn(tmp.Path()), after) << "no file after the end";
        ASSERT_FALSE(host.notices.empty());
        const RecordNotice& end = host.notices.back();
        EXPECT_EQ(std::count_if(host.notices.begin(), host.notices.end(),
                                [](const RecordNotice& n) { return n.key == "Record RAW Start"; }),
                  c.kept > 0 ? 1 : 0);
        EXPECT_EQ(host.notices.size(), c.kept > 0 ? 2u : 1u) << "one end";
        EXPECT_EQ(end.key, c.key);
        EXPECT_EQ(end.colour, kNoticeColourFail);
        EXPECT_FALSE(end.success);
        if (c.kept == 0) {
            EXPECT_EQ(end.text, c.text);
            EXPECT_TRUE(after.empty()) << "no file without a frame";
            continue;
        }
        // The file the notice names holds the frames; a split's new file that took none is gone.
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(end.text, c.text + after[0].string());
        EXPECT_EQ(end.path, after[0].string());
        EXPECT_EQ(after[0].string(), name->path) << "the first file";
        ExpectFirstFrames(after[0].string(), feeder, c.kept);
    }
}

// A recording ends with what it left told: a drive that the free-space watch finds full before
// the first frame makes no file; a drive that fills under the camera SDK's writes, for a moment
// only, ends the recording at the first refused frame: the file keeps the whole frames before it,
// in order, and the room that comes back takes no second file.
TEST(SdkRecordingTest, ARecordingTellsWhyItEndedAndWhatItsFileHolds) {
    const qvtest::TempDir tmp{"sdk_recording_"};
    qvtest::SmallFileSystem small(1024 * 1024);
    {
        SCOPED_TRACE("full before the first frame");
        TestHost host;
        host.driveState = 2;
        QvLinkTsqFiles files;
        RawRecorder rec(host, files);
        const std::string path = (tmp.Path() / "refused.tsq").string();
        rec.RequestRAWRecord(0, path, path);
        Feeder feeder;
        feeder.Feed(rec);
        ASSERT_EQ(host.notices.size(), 1u);
        EXPECT_EQ(host.notices[0].text, "Record RAW Fail - No free hard disk space");
        EXPECT_EQ(host.notices[0].colour, kNoticeColourFail);
        EXPECT_EQ(host.errors.size(), 1u);
        EXPECT_FALSE(fs::exists(path));
    }
    if (small.Path().empty())
        GTEST_SKIP() << small.Why();
    SCOPED_TRACE("a drive full for a moment");
    TestHost host;
    QvLinkTsqFiles files;
    RawRecorder rec(host, files);
    const std::string path = (small.Path() / "filling.tsq").string();
    rec.RequestRAWRecord(0, path, path);
    Feeder feeder;
    for (int i = 0; i < 2; ++i)
        feeder.Feed(rec);
    ASSERT_TRUE(rec.IsRecording());
    // Something else takes all but a few bytes of the drive, then lets them go.
    const fs::path filler = small.Path() / "filler";
    {
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(512, 'x');
        while (small.FreeBytes() > 0 && fill.write(block.data(), std::streamsize(block.size())).flush()) {}
    }
    feeder.Feed(rec);
    EXPECT_FALSE(rec.IsRecording()) << "ended at the first refused frame";
    fs::remove(filler);
    for (int i = 0; i < 4; ++i)
        feeder.Feed(rec);
    rec.FinishRAWRecord(0, true); // the user's stop finds nothing left to stop
    EXPECT_EQ(FilesIn(small.Path()), std::vector<fs::path>{path}) << "no second file";
    ASSERT_EQ(host.notices.size(), 2u);
    EXPECT_EQ(host.notices[0].key, "Record RAW Start");
    const RecordNotice& end = host.notices[1];
    ExpectFirstFrames(path, feeder, 2);
    EXPECT_EQ(end.text, "Record RAW Stop: Disk full, 2 frames kept - " + path);
    EXPECT_EQ(end.key, "Record RAW Stop");
    EXPECT_EQ(end.colour, kNoticeColourFail);
    EXPECT_FALSE(end.success);
}

} // namespace
