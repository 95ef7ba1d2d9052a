// The recorders on a camera data object streaming from the simulated camera on loopback.
#include "model/recording/camera/CameraRecorders.h"

#include "camsim/CamSim.h"
#include "model/camdata/CameraDataInfo.h"
#include "model/recording/RecordFileNames.h"
#include "framework/config/ScrOptionInfo.h"
#include "qv_link/QvByteReader.h"
#include "qv_link/QvLinkTsq.h"
#include "platform/sys/Event.h"
#include "testkit/CameraData.h"
#include "testkit/TempDir.h"
#include "testkit/TsqReadBack.h"
#include "testkit/WaitFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

using qvtest::WaitFor;

// The camera SDK's writer with a limit of a few frames a file; keeps a copy of every frame written.
class CapturingFiles : public ITsqFileApi {
public:
    // A limit of 0 switches splitting off, because Write tests for a positive limit first.
    explicit CapturingFiles(int framesPerFile) : m_perFile(framesPerFile) {}
    std::int16_t Create(void** h, const std::string& p, const std::uint8_t* fh, const std::uint8_t* dh) override {
        // Each new file starts its own count; without this reset every file after the first would
        // refuse its first frame.
        m_inFile = 0;
        // Write is told only width x height, so the width is taken from the file header here to
        // size the trailer row later.
        m_width = qvlink::ByteReader({fh, kTsqFileHeaderSize}).LE16At(1);
        return m_sdk.Create(h, p, fh, dh);
    }
    std::int16_t Write(void* h, const std::uint16_t* px, std::uint32_t n, std::uint32_t v, std::uint32_t* c,
                       std::uint8_t m) override {
        // Refused before the library is called, so nothing reaches the file, as the interface
        // requires for kTsqSizeLimit. With a limit of 4, the fifth write since Create is turned
        // away.
        if (m_perFile > 0 && m_inFile >= m_perFile)
            return kTsqSizeLimit;
        const std::int16_t r = m_sdk.Write(h, px, n, v, c, m);
        // Only frames the library accepted are counted and kept, so the copy can be compared one
        // to one with what the files hold.
        if (r == kTsqOk) {
            ++m_inFile;
            std::lock_guard lock(m_lock);
            // For 384 x 288, n is 110592 and the copy takes 110976 values.
            written.emplace_back(px, px + n + m_width); // with the trailer row
        }
        return r;
    }
    std::int16_t Close(void** h) override { return m_sdk.Close(h); }

    // Guards written while frames arrive; the tests read written directly only once the recording
    // has stopped.
    std::mutex m_lock;
    std::vector<std::vector<std::uint16_t>> written;

private:
    QvLinkTsqFiles m_sdk;
    int m_perFile;
    int m_inFile = 0;
    std::uint16_t m_width = 0;
};

// The camera SDK's writer whose second write waits until released: a drive that stops answering.
class StalledFiles : public ITsqFileApi {
public:
    std::int16_t Create(void** h, const std::string& p, const std::uint8_t* fh, const std::uint8_t* dh) override {
        return m_sdk.Create(h, p, fh, dh);
    }
    std::int16_t Write(void* h, const std::uint16_t* px, std::uint32_t n, std::uint32_t v, std::uint32_t* c,
                       std::uint8_t m) override {
        // The first frame passes, so the recording is already running when the drive stalls;
        // writes after the second pass too.
        if (++m_writes == 2) {
            // Signalled before the wait, so a test that sees it knows the writer is inside the
            // call.
            held.set();
            // Bounded, so a test that fails before setting release does not leave the writer
            // waiting for good.
            release.wait(60000);
        }
        return m_sdk.Write(h, px, n, v, c, m);
    }
    std::int16_t Close(void** h) override { return m_sdk.Close(h); }

    platform::Event held{platform::Event::Reset::Manual};
    platform::Event release{platform::Event::Reset::Manual};

private:
    QvLinkTsqFiles m_sdk;
    std::atomic<int> m_writes{0};
};

std::vector<std::vector<std::uint16_t>> ReadBack(const std::string& path, int w, int h) {
    const qvtest::TsqReadBack file = qvtest::ReadTsq(path, w, h);
    // A non-void function cannot use ASSERT, so a failed open is reported and the frames are
    // returned regardless.
    EXPECT_EQ(file.opened, 1) << path;
    return file.frames;
}

// Member order matters: option is built before cam, which takes its address. The notices and their
// lock are declared after recorders and would be destroyed first, so the destructor resets
// recorders itself.
struct Rig {
    explicit Rig(camsim::Options o, ITsqFileApi* files)
        : sim(Prepare(std::move(o))), cam(FrameSource::Camera, 0, &option) {
        std::string error;
        started = sim.Start(error);
        option.m_rcView = QRect(0, 0, 640, 480);
        option.m_rcNavi = QRect(0, 0, 160, 120);
        option.m_rcZoom = QRect(0, 0, 320, 240);
        option.m_nAGCMode = 2;
        option.m_envInfo.m_strOutputPath = QString::fromStdString(dir.string() + "/");
        cam.SetConnectPort(sim.Port());
        CameraRecorders::Hooks hooks;
        // Notices can come from the stream thread while a test reads them, hence the lock.
        hooks.notify = [this](const RecordNotice& n) {
            std::lock_guard lock(noticeLock);
            notices.push_back(n);
        };
        // Reports enough space for any path, so a nearly full test machine adds no drive notices
        // to the expected ones.
        hooks.driveState = [](const std::string&) { return 0; };
        recorders = std::make_unique<CameraRecorders>(cam, hooks, files);
    }
    ~Rig() {
        // The recorders must close before the stream thread is stopped; the simulator goes last,
        // when nothing streams from it any more.
        recorders->OnScreenClose(std::chrono::steady_clock::now() + std::chrono::seconds(60));
        cam.StreamStopThread();
        cam.Close();
        recorders.reset();
        sim.Stop();
    }
    static camsim::Options Prepare(camsim::Options o) {
        // Runs while sim is being initialised, and so before cam is constructed.
        EXPECT_TRUE(qvtest::EnsureCameraData());
        // Port 0 lets the system choose a free one; the constructor passes the real port to cam
        // after Start.
        o.port = 0;
        o.address = "127.0.0.1";
        return o;
    }
    std::uint32_t Written(CapturingFiles& f) {
        std::lock_guard lock(f.m_lock);
        return static_cast<std::uint32_t>(f.written.size());
    }
    std::vector<std::string> Keys() {
        std::lock_guard lock(noticeLock);
        std::vector<std::string> k;
        for (const auto& n : notices)
            k.push_back(n.key);
        return k;
    }

    qvtest::TempDir tmp{"camera_recorders_"};
    fs::path dir = tmp.Path();
    camsim::Simulator sim;
    _scr_option_info_ option;
    CCameraDataInfo cam;
    std::unique_ptr<CameraRecorders> recorders;
    std::mutex noticeLock;
    std::vector<RecordNotice> notices;
    bool started = false;
};

// Live frames from the simulated camera: three requesters in one recording, split every four frames;
// the files read back by the camera SDK hold exactly the frames written, in order.
TEST(CameraRecorders, LiveRecordingSplitsWithoutLosingOrDoublingFrames) {
    // Declared before the rig, because the rig's destructor still closes the recording through it.
    CapturingFiles files(4);
    camsim::Options o;
    o.prerender = 4;
    o.resolution = 0x20;
    Rig rig(o, &files);
    ASSERT_TRUE(rig.started);
    ASSERT_EQ(rig.cam.Connect(256, "127.0.0.1", 15001), 1);
    const auto name = recording::ManualTsqName(rig.dir.string(), "127.0.0.1", "Sim", recording::LocalTimeStamp());
    ASSERT_TRUE(name);
    rig.recorders->Raw().RequestRAWRecord(0, name->path, name->nameTemplate);
    // The later requesters give no name: they join the recording the first one named.
    rig.recorders->Raw().RequestRAWRecord(2, "", "");
    rig.recorders->Raw().RequestRAWRecord(5, "", "");
    std::vector<std::string> paths;
    ASSERT_TRUE(WaitFor([&] {
        const std::string p = rig.recorders->Raw().Path();
        if (paths.empty() || paths.back() != p)
            paths.push_back(p);
        // Six frames at four a file mean at least one split has happened with all three requesters
        // active.
        return rig.Written(files) >= 6;
    }));
    rig.recorders->Raw().FinishRAWRecord(0, true);
    rig.recorders->Raw().FinishRAWRecord(2, true);
    ASSERT_TRUE(WaitFor([&] {
        const std::string p = rig.recorders->Raw().Path();
        if (paths.empty() || paths.back() != p)
            paths.push_back(p);
        return rig.Written(files) >= 11;
    }));
    // Requester 5 still holds the recording, so finishing the other two must not end it.
    EXPECT_TRUE(rig.recorders->Raw().IsRecording());
    rig.recorders->Raw().FinishRAWRecord(5, true);
    EXPECT_FALSE(rig.recorders->Raw().IsRecording());
    EXPECT_TRUE(WaitFor([&] { return rig.cam.m_dwRecordMask.load() == 0u; })); // mirrored at the next frame

    // Every file the recorder wrote, found on disk (the path may change between two polls).
    std::vector<fs::path> onDisk;
    for (const auto& e : fs::directory_iterator(rig.dir))
        onDisk.push_back(e.path());
    // Directory order is unspecified; the fixed-width time stamps make name order the order of
    // writing.
    std::sort(onDisk.begin(), onDisk.end());
    const std::uint32_t total = rig.Written(files);
    // Rounded up: 11 frames need 3 files and 13 need 4. A stray empty file would fail here.
    ASSERT_EQ(onDisk.size(), (total + 3) / 4);
    EXPECT_EQ(onDisk.front().string(), name->path);
    std::vector<std::vector<std::uint16_t>> readBack;
    for (std::size_t i = 0; i < onDisk.size(); ++i) {
        EXPECT_EQ(onDisk[i].string().rfind((rig.dir / "127.0.0.1(Sim)_Record_").string(), 0), 0u);
        const auto frames = ReadBack(onDisk[i].string(), 384, 288);
        // Each file but the last is full; with 11 frames in 3 files the last holds 11 - 8 = 3.
        EXPECT_EQ(frames.size(), i + 1 < onDisk.size() ? 4u : total - 4 * (onDisk.size() - 1));
        readBack.insert(readBack.end(), frames.begin(), frames.end());
    }
    ASSERT_EQ(readBack.size(), files.written.size());
    for (std::size_t i = 0; i < readBack.size(); ++i)
        EXPECT_TRUE(readBack[i] == files.written[i]) << "frame " << i;
    // One start and one finish for each requester, in call order; a split must add no notice.
    const std::vector<std::string> keys{"Record RAW Start",  "Record Alarm[2]RAW Start",  "Record Alarm[5]RAW Start",
                                        "Record RAW Finish", "Record Alarm[2]RAW Finish", "Record Alarm[5]RAW Finish"};
    EXPECT_EQ(rig.Keys(), keys);
}

TEST(CameraRecorders, LostCameraEndsTheRecordingWithoutADiskSpaceNotice) {
    CapturingFiles files(0);
    camsim::Options o;
    o.prerender = 2;
    o.resolution = 0x20;
    o.closeAfterFrames = 90; // about two seconds after the connect's pause
    Rig rig(o, &files);
    ASSERT_TRUE(rig.started);
    ASSERT_EQ(rig.cam.Connect(256, "127.0.0.1", 15001), 1);
    const std::string path = (rig.dir / "lost.tsq").string();
    rig.recorders->Raw().RequestRAWRecord(0, path, path);
    rig.recorders->Raw().RequestRAWRecord(9, "", "");
    // Two starts and two stops make four; the test itself asks for no stop, so the last two come
    // from the lost camera.
    ASSERT_TRUE(WaitFor([&] { return rig.Keys().size() >= 4; }));
    EXPECT_FALSE(rig.recorders->Raw().IsRecording());
    const auto keys = rig.Keys();
    EXPECT_EQ(keys[2], "Record RAW Stop");
    EXPECT_EQ(keys[3], "Record Alarm[9]RAW Stop");
    // Taken only after Keys has returned, since Keys locks the same non-recursive mutex.
    std::lock_guard lock(rig.noticeLock);
    EXPECT_EQ(rig.notices[2].text, "Record RAW Stop (Camera Lost) - " + path);
    EXPECT_EQ(ReadBack(path, 384, 288).size(), files.written.size());
}

// A tsq write the drive holds does not hold the frame lock: a window that reads or edits the records
// meanwhile (a paint, a ROI edit) gets them; the recording goes on once the drive answers.
TEST(CameraRecorders, ATsqWriteTheDriveHoldsLeavesTheFrameLockFree) {
    StalledFiles files;
    camsim::Options o;
    o.prerender = 2;
    o.resolution = 0x20;
    Rig rig(o, &files);
    ASSERT_TRUE(rig.started);
    ASSERT_EQ(rig.cam.Connect(256, "127.0.0.1", 15001), 1);
    rig.recorders->Raw().RequestRAWRecord(0, (rig.dir / "held.tsq").string(), (rig.dir / "held.tsq").string());
    ASSERT_TRUE(files.held.wait(20000));
    // On its own thread, so a held frame lock shows up as a timeout here instead of hanging the
    // test.
    auto edit = std::async(std::launch::async, [&] {
        CCameraDataInfo::EditRecords records(rig.cam);
        return records.Stream().m_nWidth;
    });
    const bool got = edit.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // Released before the result is checked: edit.get() would otherwise wait on a thread that may
    // be blocked behind the stalled write.
    files.release.set();
    EXPECT_TRUE(got) << "the frame lock was held across the tsq's write";
    EXPECT_EQ(384, edit.get());
    const std::uint32_t frames = rig.recorders->Raw().FrameCounter();
    // The held write may account for one frame, so at least three more are required to show that
    // streaming resumed.
    EXPECT_TRUE(WaitFor([&] { return rig.recorders->Raw().FrameCounter() > frames + 2; }));
}

} // namespace
