// The older "TSQ" container: header, appended frames, the query modes and the refusals.
#include "linkkit/LinkTestSupport.h"

#include "qv_link/QvLinkTsq.h"
#include "testkit/NotAFile.h"

#include <fstream>

namespace {

constexpr int kW = 32, kH = 24;

// rec.pixels points into this object's own vector, so a copied Frame would still refer to the
// first one's pixels. capacity counts pixels, not bytes.
struct Frame {
    std::vector<std::uint16_t> pixels = std::vector<std::uint16_t>(kW * kH);
    IRF_TSQ_FRAME_T rec{};
    Frame() {
        rec.pixels = pixels.data();
        rec.capacity = static_cast<std::uint32_t>(pixels.size());
    }
    // The value carries both frame and pixel index: pixel 5 of frame 2 is 2005. frameNumber is
    // left alone, as AppendNewFrame updates it in the caller's header.
    void Fill(int n) {
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint16_t>(n * 1000 + i);
        rec.header.pixelCount = kW * kH;
        rec.header.caller20[0] = static_cast<std::uint8_t>(n);
    }
};

class TsqContainerTest : public ::testing::Test {
protected:
    // Writes a recording and closes it, so that its bytes are in the file before a test measures
    // or reopens it, then returns the path. An fps of 0 or less is replaced by 30 in the caller's
    // header.
    std::string Create(int frames, std::int32_t fps = 0) {
        std::string path = (m_dir.Path() / "old.tsq").string();
        IRF_TSQ_HEADER_T h{};
        h.width = kW;
        h.height = kH;
        h.fps = fps;
        h.caller60[0] = 0x5A;
        FILE* f = nullptr;
        EXPECT_EQ(IRF_OK, TSQFileOpen(&f, path.data(), 1, &h));
        // Unary + hands gtest a value instead of a reference to the header's member.
        EXPECT_EQ(fps <= 0 ? 30 : fps, +h.fps);
        EXPECT_GT(h.year, 2000);
        Frame fr;
        for (int n = 0; n < frames; ++n) {
            fr.Fill(n);
            EXPECT_EQ(IRF_OK, AppendNewFrame(f, &fr.rec, 1));
            EXPECT_EQ(static_cast<std::uint32_t>(n + 1), +fr.rec.header.frameNumber);
        }
        EXPECT_EQ(IRF_OK, CloseIRStream(f));
        return path;
    }
    qvtest::TempDir m_dir;
};

TEST_F(TsqContainerTest, FramesAreStoredAtTheirStrideAndQueriedByMode) {
    std::string path = Create(3);
    // 1028 header bytes, then 260 + 1536 = 1796 for each 32 x 24 frame: 6416 for three.
    EXPECT_EQ(1028u + 3 * (260 + 2 * kW * kH), std::filesystem::file_size(path));

    FILE* f = nullptr;
    IRF_TSQ_HEADER_T h{};
    ASSERT_EQ(IRF_OK, TSQFileOpen(&f, path.data(), 0, &h));
    EXPECT_EQ(0, std::memcmp(h.magic, "TSQ", 3));
    EXPECT_EQ(1024, +h.version);
    EXPECT_EQ(20, h.tag);
    EXPECT_EQ(kW, +h.width);
    EXPECT_EQ(kH, +h.height);
    EXPECT_EQ(3u, +h.frameCount);
    EXPECT_EQ(30, +h.fps);
    EXPECT_EQ(0x5A, h.caller60[0]);

    Frame fr;
    // The steps count frames from 0, the stored number from 1. The ten-minute margin on the time
    // allows for a slow run.
    auto expectFrame = [&](int n) {
        EXPECT_EQ(static_cast<std::uint32_t>(n + 1), +fr.rec.header.frameNumber);
        EXPECT_EQ(88, fr.rec.header.tag);
        EXPECT_EQ(static_cast<std::uint32_t>(kW * kH), +fr.rec.header.pixelCount);
        EXPECT_EQ(n, fr.rec.header.caller20[0]);
        EXPECT_NEAR(static_cast<double>(std::time(nullptr)), static_cast<double>(fr.rec.header.time), 600.0);
        EXPECT_EQ(static_cast<std::uint16_t>(n * 1000 + 5), fr.pixels[5]);
    };
    struct Step {
        int mode;
        bool wrap;
        IRF_RESULT_T result;
        int frame; // expected frame after the step
    };
    // The order matters, as each step starts from the frame the one before left. Mode 5 goes to
    // the first frame, 3 forward, 4 back and 0 to the last. Running past an end without wrap
    // reports it and keeps the frame; with wrap, mode 3 goes from frame 2 to frame 0.
    const Step steps[] = {
        {5, false, IRF_OK, 0},          {3, false, IRF_OK, 1}, {3, false, IRF_OK, 2},
        {3, false, IRF_END_OF_FILE, 2}, {3, true, IRF_OK, 0},  {4, false, IRF_BEGIN_OF_FILE, 0},
        {0, false, IRF_OK, 2},          {4, false, IRF_OK, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(::testing::Message() << "mode " << s.mode);
        EXPECT_EQ(s.result, QueryFrame(f, &h, &fr.rec, nullptr, s.mode, s.wrap));
        expectFrame(s.frame);
    }
    EXPECT_EQ(IRF_OK, CloseIRStream(f));
}

TEST_F(TsqContainerTest, RefusalsAndDamagedFiles) {
    const std::string path = Create(2);
    Frame fr;
    FILE* f = nullptr;
    IRF_TSQ_HEADER_T h{};

    // Appending: a zero flag, the frame limit, a frame larger than its buffer.
    std::string fresh = (m_dir.Path() / "new.tsq").string();
    ASSERT_EQ(IRF_OK, TSQFileOpen(&f, fresh.data(), 1, &h));
    fr.Fill(0);
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, AppendNewFrame(f, &fr.rec, 0));
    // The limit check reads the number in the caller's header, so it is put back to 0 before the
    // buffer check is tried.
    fr.rec.header.frameNumber = 9601;
    EXPECT_EQ(IRF_FILE_LIMIT_ERROR, AppendNewFrame(f, &fr.rec, 1));
    fr.rec.header.frameNumber = 0;
    fr.rec.header.pixelCount = fr.rec.capacity + 1;
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, AppendNewFrame(f, &fr.rec, 1));
    EXPECT_EQ(IRF_FILE_OPEN_ERROR, AppendNewFrame(nullptr, &fr.rec, 1));
    EXPECT_EQ(IRF_OK, CloseIRStream(f));
    // The header alone: the refused appends wrote nothing.
    EXPECT_EQ(1028u, std::filesystem::file_size(fresh));

    // A frame cut short reads as a short read; the earlier frame still reads.
    std::string cut = (m_dir.Path() / "cut.tsq").string();
    std::filesystem::copy_file(path, cut);
    // The first frame stays whole; of the second, 100 of its 260 header bytes are left, 2924 bytes
    // in all.
    std::filesystem::resize_file(cut, 1028 + (260 + 2 * kW * kH) + 100);
    ASSERT_EQ(IRF_OK, TSQFileOpen(&f, cut.data(), 0, &h));
    EXPECT_EQ(IRF_OK, QueryFrame(f, &h, &fr.rec, nullptr, 5, false));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, QueryFrame(f, &h, &fr.rec, nullptr, 3, false));
    EXPECT_EQ(1u, +fr.rec.header.frameNumber);
    Frame small;
    // The vector still has room for 768 pixels, but the stated capacity decides.
    small.rec.capacity = 10;
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, QueryFrame(f, &h, &small.rec, nullptr, 5, false));
    EXPECT_EQ(IRF_OK, CloseIRStream(f));

    std::string notTsq = (m_dir.Path() / "text.tsq").string();
    // Longer than the header, so it is the magic that fails, while the three-byte file has the
    // magic but ends too soon. old.bin holds a valid recording and is refused for its name.
    std::ofstream(notTsq) << std::string(2000, 'x');
    std::string shortFile = (m_dir.Path() / "short.tsq").string();
    std::ofstream(shortFile) << "TSQ";
    std::string otherName = (m_dir.Path() / "old.bin").string();
    std::filesystem::copy_file(path, otherName);
    struct Case {
        std::string path;
        IRF_RESULT_T expected;
    };
    for (const Case& c : {Case{notTsq, IRF_CONTAINER_ERROR}, Case{shortFile, IRF_BUFFER_ALLOCATION_ERROR},
                          Case{otherName, IRF_FILE_OPEN_ERROR}}) {
        std::string p = c.path;
        // A made-up non-null value, not for use, proves that a failed open clears the caller's
        // pointer.
        f = reinterpret_cast<FILE*>(1);
        EXPECT_EQ(c.expected, TSQFileOpen(&f, p.data(), 0, &h)) << c.path;
        EXPECT_EQ(nullptr, f);
    }
    EXPECT_EQ(IRF_FILE_OPEN_ERROR, QueryFrame(nullptr, &h, &fr.rec, nullptr, 3, false));
    EXPECT_EQ(IRF_FILE_OPEN_ERROR, CloseIRStream(nullptr));
}

} // namespace

// Both recording openers refuse a link to /dev/zero, a FIFO and a socket named .tsq at once.
TEST(TsqOpen, WhatIsNoFileIsRefusedWithoutWaiting) {
    qvtest::TempDir dir;
    const auto notFiles = qvtest::MakeNotFiles(dir.Path(), "rec", ".tsq");
    ASSERT_EQ(notFiles.size(), 3u);
    // Opening a FIFO for reading normally blocks until a writer appears. The watch is set up
    // before the first open, and its Freed() must still be false after the last.
    const qvtest::FifoWatch watch(notFiles);
    for (const auto& n : notFiles) {
        SCOPED_TRACE(n.kind);
        std::string path = n.path.string();
        FILE* f = nullptr;
        IRF_TSQ_HEADER_T h{};
        EXPECT_EQ(IRF_FILE_OPEN_ERROR, TSQFileOpen(&f, path.data(), 0, &h));
        EXPECT_EQ(nullptr, f);
        long size = -1;
        EXPECT_EQ(IRF_FILE_OPEN_ERROR, LoadIRImage(&f, path.data(), &size));
        EXPECT_EQ(nullptr, f);
    }
    EXPECT_FALSE(watch.Freed());
}
