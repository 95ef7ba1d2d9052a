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

#include <array>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kStride = (kH + 2) * kW * 2;

// The camera SDK's writer with its size limit lowered to a few frames.
class LowLimitFiles : public ITsqFileApi {
public:
    explicit LowLimitFiles(std::uint64_t limit) : m_limit(limit) {}
    std::int16_t Create(void** h, const std::string& p, const std::uint8_t* fh, const std::uint8_t* dh) override {
        m_size = kTsqFileHeaderSize + kTsqDataHeaderSize;
        return m_sdk.Create(h, p, fh, dh);
    }
    std::int16_t Write(void* h, const std::uint16_t* px, std::uint32_t n, std::uint32_t v, std::uint32_t* c,
                       std::uint8_t m) override {
        if (m_size > m_limit)
            return kTsqSizeLimit;
        const std::int16_t r = m_sdk.Write(h, px, n, v, c, m);
        if (r == kTsqOk)
            m_size += kStride;
        return r;
    }
    std::int16_t Close(void** h) override { return m_sdk.Close(h); }

private:
    QvLinkTsqFiles m_sdk;
    std::uint64_t m_limit;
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

// A recording ends with what it left told: a drive that the free-space watch finds full before
// the first frame makes no file; a drive that fills under the camera SDK's writes loses frames, and
// the end tells the system's reason, the frames lost and the frames the file holds, which the
// player reads back.
TEST(SdkRecordingTest, ARecordingTellsWhyItEndedAndWhatItsFileHolds) {
    const qvtest::TempDir tmp{"sdk_recording_"};
    qvtest::SmallFileSystem small(1024 * 1024);
    std::array<std::uint8_t, 512> info{};
    info[4] = 0x21;
    info[5] = 0x20;
    std::vector<std::uint16_t> buffer(std::size_t(kW) * (kH + 2), 700);
    const auto feed = [&](RawRecorder& rec, int frames) {
        for (int i = 0; i < frames; ++i) {
            RawFrame f = FrameOf(buffer, info);
            rec.Streaming2RAW(f);
        }
    };
    {
        SCOPED_TRACE("full before the first frame");
        TestHost host;
        host.driveState = 2;
        QvLinkTsqFiles files;
        RawRecorder rec(host, files);
        const std::string path = (tmp.Path() / "refused.tsq").string();
        rec.RequestRAWRecord(0, path, path);
        feed(rec, 1);
        ASSERT_EQ(host.notices.size(), 1u);
        EXPECT_EQ(host.notices[0].text, "Record RAW Fail - No free hard disk space");
        EXPECT_EQ(host.notices[0].colour, kNoticeColourFail);
        EXPECT_EQ(host.errors.size(), 1u);
        EXPECT_FALSE(fs::exists(path));
    }
    if (small.Path().empty())
        GTEST_SKIP() << small.Why();
    SCOPED_TRACE("a drive that fills up");
    TestHost host;
    QvLinkTsqFiles files;
    RawRecorder rec(host, files);
    const std::string path = (small.Path() / "filling.tsq").string();
    rec.RequestRAWRecord(0, path, path);
    feed(rec, 7);
    rec.FinishRAWRecord(0, true);
    EXPECT_FALSE(rec.IsRecording());
    ASSERT_EQ(host.notices.size(), 2u);
    EXPECT_EQ(host.notices[0].key, "Record RAW Start");
    const RecordNotice& end = host.notices[1];
    const std::size_t kept = ReadWithSdk(path).size();
    EXPECT_EQ(kept, 4u);
    EXPECT_EQ(end.text, "Record RAW Fail: No space left on device, " + std::to_string(7 - kept) + " frames lost, " +
                            std::to_string(kept) + " frames kept - " + path);
    EXPECT_EQ(end.key, "Record RAW Fail");
    EXPECT_EQ(end.colour, kNoticeColourFail);
    EXPECT_FALSE(end.success);
}

} // namespace
