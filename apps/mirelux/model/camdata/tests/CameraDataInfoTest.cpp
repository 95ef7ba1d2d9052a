// The camera data object against the simulated camera on loopback: start sequence, stream, pipeline, settings.
#include "model/camdata/CameraDataInfo.h"

#include "camsim/CamSim.h"
#include "common/Observer.h"
#include "framework/camoption/CameraOptionInfo.h"
#include "framework/db/DBManager.h"
#include "framework/db/DBSchema.h"
#include "qv_link/QvLink.h"
#include "qv_link/QvLinkTsq.h"
#include "testkit/CameraData.h"
#include "testkit/TempDir.h"
#include "testkit/TsqWriter.h"
#include "testkit/WaitFor.h"

#include "platform/sys/ThreadName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using qvtest::WaitFor;

class CountingObserver : public IObserver {
public:
    void Update(CSubject*, int code, WPARAM wParam, LPARAM lParam) override {
        if (code == CCameraDataInfo::kStartDone) {
            startWidth = int(wParam);
            startHeight = int(lParam);
        }
        if (code >= 0 && code < 8)
            ++counts[code];
    }
    std::atomic<int> counts[8] = {};
    std::atomic<int> startWidth{0}, startHeight{0};
};

struct Rig {
    explicit Rig(camsim::Options o = {}, CIspApi* isp = nullptr)
        : sim(Prepare(std::move(o))), cam(FrameSource::Camera, 0, &option, isp) {
        std::string error;
        started = sim.Start(error);
        option.m_nAGCMode = 2;
        cam.SetConnectPort(sim.Port());
        cam.Attach(&observer, "test");
    }
    ~Rig() {
        cam.StreamStopThread();
        cam.Close();
        cam.Detach(&observer);
        sim.Stop();
    }
    static camsim::Options Prepare(camsim::Options o) {
        EXPECT_TRUE(qvtest::EnsureCameraData()); // qv_link reads colormap.bin beside the test program
        o.port = 0;
        o.address = "127.0.0.1";
        return o;
    }
    int Connect() { return cam.Connect(256, "127.0.0.1", 15001); }
    int Frames() const { return observer.counts[CCameraDataInfo::kFrame].load(); }

    camsim::Simulator sim;
    _camera_option_info_ option;
    CountingObserver observer;
    CCameraDataInfo cam;
    bool started = false;
};

int CountSettings(const camsim::Simulator& sim, std::uint16_t code, std::uint16_t value) {
    int n = 0;
    for (const auto& p : sim.Received())
        if (p.id == qvlink::wire::packet::kSetCamData && p.code == code && p.value == value)
            ++n;
    return n;
}

// Temperature of a raw count in the simulator's range 0, as announced in its information block.
double ExpectedTemp(std::uint16_t raw) {
    const auto& r = camsim::kRanges[0];
    const double slope = (r.upperTenth - r.lowerTenth) / 10.0 / (r.highestRaw - r.lowestRaw);
    return r.lowerTenth / 10.0 + (raw - r.lowestRaw) * slope;
}

struct ResolutionCase {
    std::uint8_t code;
    int width, height;
};

class StartSequence : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(StartSequence, ConnectsStreamsAndConvertsTemperatures) {
    camsim::Options o;
    o.resolution = GetParam().code;
    o.fps = 30;
    o.prerender = 4;
    Rig rig(o);
    ASSERT_TRUE(rig.started);
    ASSERT_EQ(rig.Connect(), 1);
    CCameraDataInfo& cam = rig.cam;
    EXPECT_TRUE(cam.IsStartComplete());
    EXPECT_EQ(cam.GetConnectionState(), ConnectionState::Streaming);
    EXPECT_EQ(cam.ImageWidth(), GetParam().width);
    EXPECT_EQ(cam.ImageHeight(), GetParam().height);
    // The size reaches the screen with the start notice; the screen's record is the GUI's to write.
    EXPECT_EQ(rig.observer.startWidth.load(), GetParam().width);
    EXPECT_EQ(rig.observer.startHeight.load(), GetParam().height);
    EXPECT_EQ(rig.option.m_nImageWidth, 0);
    EXPECT_EQ(cam.GetFrameROIIdx(), 0);
    EXPECT_EQ(cam.GetROIName(0), "Image");
    EXPECT_TRUE(cam.CopyHistogram(0, {}, {}));
    EXPECT_EQ(rig.observer.counts[CCameraDataInfo::kPaletteSet].load(), 1);
    EXPECT_EQ(rig.observer.counts[CCameraDataInfo::kStartDone].load(), 1);
    EXPECT_FLOAT_EQ(cam.GetRangeMinTemp(), camsim::kRanges[0].lowerTenth / 10.0f);
    EXPECT_FLOAT_EQ(cam.GetRangeMaxTemp(), camsim::kRanges[0].upperTenth / 10.0f);
    // Stream start and the stored frame rate reached the camera.
    EXPECT_TRUE(WaitFor([&] { return CountSettings(rig.sim, qvlink::wire::setting::kStreamMode, 0) == 1; }));
    bool streamOn = false;
    for (const auto& p : rig.sim.Received())
        streamOn |= p.id == qvlink::wire::packet::kStreamOn;
    EXPECT_TRUE(streamOn);

    ASSERT_TRUE(WaitFor([&] { return rig.Frames() >= 5; }));
    const int w = GetParam().width, h = GetParam().height;
    const std::pair<int, int> pixels[] = {{0, 0}, {w / 2, h / 2}, {w - 1, h - 1}, {w / 3, h / 4}};
    {
        const CCameraDataInfo::ReadRecords records(cam);
        for (auto [x, y] : pixels) {
            const std::size_t p = std::size_t(y) * w + x;
            const std::uint16_t raw = records.Stream().m_raw[p];
            EXPECT_NEAR(cam.NewestFrame()->temp[p], ExpectedTemp(raw), 0.02) << x << "," << y;
        }
        const _roi_stats_info_& frame = (*records.StreamROI(0));
        EXPECT_EQ(frame.m_nPixelCount, w * h);
        EXPECT_LE(frame.m_fMin, frame.m_fAvg);
        EXPECT_LE(frame.m_fAvg, frame.m_fMax);
        // The automatic range brackets the frame with its margin.
        EXPECT_LT(rig.option.m_fAppliedLow.load(), rig.option.m_fAppliedHigh.load());
        // Trailer stamps: a tick and this year's local time behind the pixels.
        const auto* row = reinterpret_cast<const std::uint8_t*>(records.Stream().m_raw.data() + std::size_t(w) * h);
        _frame_time_ t{};
        std::memcpy(&t, row + kTrailerTime, sizeof(t));
        EXPECT_GE(t.wYear, 2024);
        EXPECT_GE(t.wMonth, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(RvResolutions, StartSequence,
                         ::testing::Values(ResolutionCase{0x20, 384, 288}, ResolutionCase{0x21, 640, 480},
                                           ResolutionCase{0x22, 1024, 768}));

TEST(CameraDataInfo, RefusesModelsOutsideTheRvFamily) {
    // 0x20 is accepted by the SDK but not by the program; 0x10 is refused by the SDK already.
    for (std::uint8_t model : {std::uint8_t(0x20), std::uint8_t(0x10)}) {
        camsim::Options o;
        o.model = model;
        o.resolution = 0x21;
        Rig rig(o);
        ASSERT_TRUE(rig.started);
        EXPECT_EQ(rig.Connect(), 0) << int(model);
        EXPECT_EQ(rig.cam.GetConnectionState(), ConnectionState::Disconnected);
        EXPECT_FALSE(rig.cam.HasSocket());
        EXPECT_FALSE(rig.cam.HasEngine());
        EXPECT_EQ(rig.Frames(), 0);
    }
}

// Records the image-processing calls and forwards them to the real engine.
class RecordingIsp : public CIspApi {
public:
    std::vector<std::string> Calls() {
        std::lock_guard lock(m_lock);
        return m_calls;
    }
#define REC(name)                                                                                                      \
    {                                                                                                                  \
        std::lock_guard lock(m_lock);                                                                                  \
        m_calls.push_back(name);                                                                                       \
    }
    __qv_camera_isp_sdk_error_code__ MirrorFlip(void* h, uint16_t* raw, int m, int f) override {
        REC("MirrorFlip") return CIspApi::MirrorFlip(h, raw, m, f);
    }
    __qv_camera_isp_sdk_error_code__ Raw2Temp(void* h, float* t, const uint16_t* raw, int r) override {
        REC("Raw2Temp") return CIspApi::Raw2Temp(h, t, raw, r);
    }
    __qv_camera_isp_sdk_error_code__
    TempCorr(void* h, float* t, const __qv_camera_isp_sdk_thermal_correction_information__* c, int r) override {
        REC("TempCorr") return CIspApi::TempCorr(h, t, c, r);
    }
    __qv_camera_isp_sdk_error_code__ BoxBlur(void* h, float* t, int s) override {
        REC("BoxBlur") return CIspApi::BoxBlur(h, t, s);
    }
    __qv_camera_isp_sdk_error_code__ SharpeningFilter(void* h, float* t) override {
        REC("SharpeningFilter") return CIspApi::SharpeningFilter(h, t);
    }
    __qv_camera_isp_sdk_error_code__ GetROIStats(void* h, __qv_camera_isp_sdk_roi_statistics__* s, const float* t,
                                                 int i) override {
        REC("GetROIStats") return CIspApi::GetROIStats(h, s, t, i);
    }
    __qv_camera_isp_sdk_error_code__ GetHistogram(void* h, int* b, float* e, const float* t,
                                                  const __qv_camera_isp_sdk_histogram_config__* c) override {
        REC("GetHistogram") return CIspApi::GetHistogram(h, b, e, t, c);
    }
    __qv_camera_isp_sdk_error_code__ GetGreyImage(void* h, uint8_t* g, float* tab, const float* t,
                                                  const __qv_camera_isp_sdk_agc_config_param__* a) override {
        REC("GetGreyImage") return CIspApi::GetGreyImage(h, g, tab, t, a);
    }
    __qv_camera_isp_sdk_error_code__ GetPalettedImage(void* h, uint8_t* b, const uint8_t* g) override {
        REC("GetPalettedImage") return CIspApi::GetPalettedImage(h, b, g);
    }
    __qv_camera_isp_sdk_error_code__ GetIsoImage(void* h, uint8_t* b, const uint8_t* p, const float* t,
                                                 const uint8_t* g) override {
        REC("GetIsoImage") return CIspApi::GetIsoImage(h, b, p, t, g);
    }
    __qv_camera_isp_sdk_error_code__ GetProfilePlot(void* h, float* v, int* c, const float* t,
                                                    const __qv_camera_isp_sdk_profile_plot_config__* p) override {
        REC("GetProfilePlot") return CIspApi::GetProfilePlot(h, v, c, t, p);
    }
    __qv_camera_isp_sdk_error_code__ GetROIMask(void* h, uint32_t* m) override {
        REC("GetROIMask") return CIspApi::GetROIMask(h, m);
    }
#undef REC
private:
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

// A rectangle ROI with its own correction in both records, as the ROI tools place it: under the frame lock.
void AddLocalROI(CCameraDataInfo& cam, int slot, _rect_ bound, float emissivity) {
    CCameraDataInfo::EditRecords records(cam);
    for (_image_data_info_* rec : {&records.Stream(), &records.Freeze()}) {
        _roi_stats_info_& roi = rec->m_roi[std::size_t(slot)];
        roi.m_bUsed = 1;
        roi.ROI_TYPE = 2;
        roi.m_rcBound = bound;
        roi.ROI_LOCAL_PARAM = 1;
        roi.ROI_EMISSIVITY = emissivity;
    }
    ASSERT_TRUE(cam.SetConfigROI(records.StreamROI(slot)));
}

// The calls of the last complete frame: from the last but one mirror step, which opens a frame, to the last.
std::vector<std::string> LastFrame(const std::vector<std::string>& calls) {
    std::vector<std::size_t> opens;
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i] == "MirrorFlip")
            opens.push_back(i);
    if (opens.size() < 2)
        return {};
    return {calls.begin() + long(opens[opens.size() - 2]), calls.begin() + long(opens.back())};
}

// A streaming frame runs each step once, on the streaming record; a frozen frame runs the steps of
// both records, the picture's turn only when it changes. The ROI mask is asked for after a ROI changed.
TEST(CameraDataInfo, PipelineRunsItsStepsInOrder) {
    RecordingIsp isp;
    camsim::Options o;
    o.prerender = 2;
    Rig rig(o, &isp);
    ASSERT_TRUE(rig.started);
    rig.option.m_bMirror = 1;
    rig.option.m_nBoxBlur = 1;
    rig.option.m_nSharpenFilter = 1;
    rig.option.m_fEmissivity = 0.9f;
    ASSERT_EQ(rig.Connect(), 1);
    ASSERT_GE(rig.cam.AddProfile(0, 2), 0);
    const auto framesAfter = [&](int n) {
        const int seen = rig.Frames();
        ASSERT_TRUE(WaitFor([&] { return rig.Frames() >= seen + n; }));
    };
    framesAfter(3);
    const std::vector<std::string> streaming = {"MirrorFlip",       "Raw2Temp",    "TempCorr",      "BoxBlur",
                                                "SharpeningFilter", "GetROIStats", "GetHistogram",  "GetGreyImage",
                                                "GetPalettedImage", "GetIsoImage", "GetProfilePlot"};
    EXPECT_EQ(LastFrame(isp.Calls()), streaming);

    const auto masksSince = [&](std::size_t from) {
        const auto calls = isp.Calls();
        return std::count(calls.begin() + long(from), calls.end(), std::string("GetROIMask"));
    };
    std::size_t mark = isp.Calls().size();
    framesAfter(3);
    EXPECT_EQ(masksSince(mark), 0);
    {
        CCameraDataInfo::EditRecords records(rig.cam);
        mark = isp.Calls().size();
        ASSERT_TRUE(rig.cam.SetConfigROI(records.StreamROI(0)));
    }
    framesAfter(3);
    EXPECT_EQ(masksSince(mark), 1);

    ASSERT_EQ(rig.cam.SetStreaming(0), 1);
    framesAfter(3);
    const std::vector<std::string> frozen = {"MirrorFlip",       "Raw2Temp",     "Raw2Temp",         "TempCorr",
                                             "TempCorr",         "BoxBlur",      "BoxBlur",          "SharpeningFilter",
                                             "SharpeningFilter", "GetROIStats",  "GetROIStats",      "GetHistogram",
                                             "GetGreyImage",     "GetGreyImage", "GetPalettedImage", "GetPalettedImage",
                                             "GetIsoImage",      "GetIsoImage",  "GetProfilePlot"};
    EXPECT_EQ(LastFrame(isp.Calls()), frozen);
}

// Freezing builds the frozen record from the frame on screen: read at once it holds that frame's
// picture, temperatures and ROI measurements to the byte, and so do the frozen frames shown after it.
TEST(CameraDataInfo, FreezingKeepsTheFrameOnScreen) {
    camsim::Options o;
    o.prerender = 4;
    o.streamLimit = 3; // frames after each stream start: the camera then waits, and so does the pipeline
    Rig rig(o);
    ASSERT_TRUE(rig.started);
    rig.option.m_bMirror = 1;
    rig.option.m_nBoxBlur = 1;
    rig.option.m_nSharpenFilter = 1;
    rig.option.m_fEmissivity = 0.9f;
    // The stream thread sees its stop between frames: endless frames again when the test ends.
    struct Resume {
        Rig& rig;
        ~Resume() {
            rig.sim.SetFaults([](camsim::Options& opt) { opt.streamLimit = -1; });
            rig.cam.RequestStreamStart();
        }
    } resume{rig};
    ASSERT_EQ(rig.Connect(), 1);
    CCameraDataInfo& cam = rig.cam;
    std::uint64_t sent = 3;
    const auto allProcessed = [&] { ASSERT_TRUE(WaitFor([&] { return cam.FramesProcessed() == sent; })); };
    const auto threeMoreFrames = [&] {
        sent += 3;
        ASSERT_EQ(cam.RequestStreamStart(), 1);
        allProcessed();
    };
    allProcessed();
    const int w = cam.ImageWidth(), h = cam.ImageHeight();
    const std::size_t n = std::size_t(w) * h;
    constexpr int kLocal = 2;
    AddLocalROI(cam, kLocal, {w / 4, h / 4, w / 2, h / 2}, 0.7f);
    threeMoreFrames();
    const std::shared_ptr<const PublishedFrame> onScreen = cam.NewestFrame();
    ASSERT_FALSE(onScreen->frozen);

    const auto sameBytes = [](const auto& a, const auto& b, std::size_t count) {
        return a.size() >= count && b.size() >= count && std::memcmp(a.data(), b.data(), count * sizeof(a[0])) == 0;
    };
    const auto expectSamePicture = [&](const PublishedFrame& got, const char* which) {
        EXPECT_TRUE(sameBytes(got.temp, onScreen->temp, n)) << which;
        EXPECT_TRUE(sameBytes(got.paletted, onScreen->paletted, n * 4)) << which;
        EXPECT_TRUE(sameBytes(got.iso, onScreen->iso, n * 4)) << which;
        EXPECT_EQ(got.greyScale, onScreen->greyScale) << which;
        for (int i : {0, kLocal}) {
            const PublishedFrame::Roi &a = got.roi[std::size_t(i)], &b = onScreen->roi[std::size_t(i)];
            EXPECT_TRUE(a.inUse && a.min == b.min && a.max == b.max && a.avg == b.avg && a.minX == b.minX &&
                        a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY)
                << which << " ROI " << i;
        }
    };
    ASSERT_EQ(cam.SetStreaming(0), 1);
    {
        const CCameraDataInfo::ReadRecords records(cam);
        ASSERT_EQ(cam.NewestFrame(), onScreen);
        const _image_data_info_& held = records.Freeze();
        const _image_data_info_& live = records.Stream();
        EXPECT_TRUE(sameBytes(held.m_raw, live.m_raw, n));
        EXPECT_TRUE(sameBytes(held.m_grey, live.m_grey, n));
        EXPECT_TRUE(sameBytes(held.m_roi[kLocal].m_pLocalTemp, live.m_roi[kLocal].m_pLocalTemp, n));
        PublishedFrame fromRecord;
        fromRecord.temp = held.m_temp;
        fromRecord.paletted = held.m_paletted;
        fromRecord.iso = held.m_iso;
        fromRecord.greyScale = held.m_greyScale;
        for (int i = 0; i < kRoiCount; ++i) {
            const _roi_stats_info_& r = held.m_roi[std::size_t(i)];
            fromRecord.roi[std::size_t(i)] = {r.m_bUsed != 0, r.m_fMin,    r.m_fMax,    r.m_fAvg,
                                              r.m_ptMin.x,    r.m_ptMin.y, r.m_ptMax.x, r.m_ptMax.y};
        }
        expectSamePicture(fromRecord, "read at once");
    }
    // The camera streams on; the picture stays.
    threeMoreFrames();
    const std::shared_ptr<const PublishedFrame> later = cam.NewestFrame();
    ASSERT_TRUE(later->frozen);
    expectSamePicture(*later, "frozen frames");
}

TEST(CameraDataInfo, OnlyImagePacketsAreFramesAndANakRepeatsTheLastOne) {
    camsim::Options o;
    o.fps = 4;
    o.prerender = 2;
    Rig rig(o);
    ASSERT_TRUE(rig.started);
    ASSERT_EQ(rig.Connect(), 1);
    ASSERT_TRUE(WaitFor([&] { return rig.Frames() >= 1; }));

    // Acknowledged settings and a system-data reply: packets that carry no pixels.
    for (int i = 0; i < 5; ++i)
        rig.cam.LinkForTesting().SendNUC();
    ASSERT_EQ(rig.cam.LinkForTesting().SendCommand(_IRF_REQ_SYS_DATA), 1);
    // An unknown command draws the camera's NAK.
    ASSERT_EQ(rig.cam.LinkForTesting().SendCommand(_IRF_CMD_80), 1);
    // The simulator may answer after a few more images: wait for the repeat the NAK asks for, then an
    // image after it shows the stream went on past the replies.
    ASSERT_TRUE(WaitFor([&] { return rig.Frames() > int(rig.cam.FramesSinceConnect()); }));
    const auto received = rig.cam.FramesSinceConnect();
    ASSERT_TRUE(WaitFor([&] { return rig.cam.FramesSinceConnect() >= received + 1; }));
    rig.cam.StreamStopThread();

    EXPECT_TRUE(rig.cam.IsConnected());
    EXPECT_EQ(rig.observer.counts[CCameraDataInfo::kCameraLost].load(), 0);
    // Every received image once, plus the one repeat the NAK asked for.
    EXPECT_EQ(rig.Frames(), int(rig.cam.FramesSinceConnect()) + 1);
}

TEST(CameraDataInfo, SettingsReachTheCameraAndThePipeline) {
    camsim::Options o;
    o.prerender = 2;
    Rig rig(o);
    ASSERT_TRUE(rig.started);
    ASSERT_EQ(rig.Connect(), 1);
    CCameraDataInfo& cam = rig.cam;

    // The same digital-output state twice sends one command.
    cam.SetAlarmDigitalOutput(0, 1);
    cam.SetAlarmDigitalOutput(0, 1);
    cam.SetAlarmDigitalOutput(1, 1);
    cam.SetAlarmDigitalOutput(1, 0);
    cam.LinkForTesting().SetFrameRateSkip(5);
    cam.LinkForTesting().SetFrameRateSkip(9);
    cam.LinkForTesting().SendNUC();
    EXPECT_TRUE(WaitFor([&] { return CountSettings(rig.sim, qvlink::wire::setting::rv::kNucNow, 0) == 1; }));
    EXPECT_EQ(CountSettings(rig.sim, qvlink::wire::setting::rv::kDigitalOutput[0], 1), 1);
    EXPECT_EQ(CountSettings(rig.sim, qvlink::wire::setting::rv::kDigitalOutput[1], 1), 1);
    EXPECT_EQ(CountSettings(rig.sim, qvlink::wire::setting::rv::kDigitalOutput[1], 0), 1);
    EXPECT_EQ(CountSettings(rig.sim, qvlink::wire::setting::kStreamMode, 59), 1);
    EXPECT_EQ(CountSettings(rig.sim, qvlink::wire::setting::kStreamMode, 0), 2); // at start and for level 9

    // Palette: the engine numbers palettes in the reverse order of the palette file.
    for (int idx : {0, 5, 12}) {
        ASSERT_EQ(cam.SetChangePalette(idx), 1);
        EXPECT_EQ(cam.GetPaletteType(), idx);
        EXPECT_EQ(rig.option.m_nPalette.load(), idx);
        std::uint8_t lut[768];
        ASSERT_EQ(GetImageLUT(lut, 12 - idx, 0), 1);
        EXPECT_EQ(std::memcmp(cam.GetPaletteLUT(), lut, 768), 0) << idx;
    }
    // A palette the engine refuses keeps the last good table.
    const std::uint8_t* good = cam.GetPaletteLUT();
    EXPECT_EQ(cam.SetChangePalette(99), 0);
    EXPECT_EQ(cam.GetPaletteLUT(), good);

    // The isotherm counter counts enabled slots.
    _isotherm_info_ iso;
    iso.m_nIndex = 1;
    iso.m_bEnable = 1;
    iso.m_fLowTemp = 20;
    iso.m_fHighTemp = 30;
    EXPECT_EQ(cam.SetIsoTherm(iso), 1);
    EXPECT_EQ(cam.SetIsoTherm(iso), 1);
    EXPECT_EQ(cam.m_nIsoOnCount.load(), 1);
    iso.m_bEnable = 0;
    EXPECT_EQ(cam.SetIsoTherm(iso), 1);
    EXPECT_EQ(cam.m_nIsoOnCount.load(), 0);

    // Twenty profiles at most; the next is refused rather than sharing slot 0.
    std::vector<int> ids;
    for (int i = 0; i < kProfileSlots; ++i)
        ids.push_back(cam.AddProfile(0, i % 5));
    for (int i = 0; i < kProfileSlots; ++i)
        EXPECT_EQ(ids[i], i);
    EXPECT_EQ(cam.AddProfile(0, 2), -1);

    // A line ROI ending on the right border reaches the engine clamped, and a profile along it fits its buffer.
    _roi_stats_info_& line = (*cam.EditableRecords().StreamROI(3));
    {
        // An ROI edit, like the ROI tools': under the frame lock while the camera streams.
        qv::WriteLock lock(cam.FrameLock());
        line.m_bUsed = 1;
        line.ROI_TYPE = 1;
        line.POINT_CNT = 2;
        line.m_pImagePoints[0] = {0, 0};
        line.m_pImagePoints[1] = {cam.ImageWidth(), cam.ImageHeight()};
    }
    {
        qv::WriteLock lock(cam.FrameLock());
        EXPECT_TRUE(cam.SetConfigROI(&line));
        EXPECT_TRUE(cam.ClearConfigROI(3));
    }

    // Mirror reaches the pipeline: the frozen frame turns once per change.
    ASSERT_EQ(cam.SetStreaming(0), 1);
    ASSERT_TRUE(WaitFor([&] { return rig.Frames() >= 2; }));
    const int w = cam.ImageWidth();
    std::vector<std::uint16_t> before;
    {
        const CCameraDataInfo::ReadRecords records(cam);
        before.assign(records.Freeze().m_raw.begin(), records.Freeze().m_raw.begin() + w);
    }
    rig.option.m_bMirror = 1;
    int seen = rig.Frames();
    ASSERT_TRUE(WaitFor([&] { return rig.Frames() >= seen + 3; }));
    {
        const CCameraDataInfo::ReadRecords records(cam);
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(records.Freeze().m_raw[x], before[std::size_t(w - 1 - x)]) << x;
    }
    rig.option.m_bMirror = 0;
    seen = rig.Frames();
    ASSERT_TRUE(WaitFor([&] { return rig.Frames() >= seen + 3; }));
    {
        const CCameraDataInfo::ReadRecords records(cam);
        EXPECT_TRUE(std::equal(before.begin(), before.end(), records.Freeze().m_raw.begin()));
    }
}

// A ROI with its own correction starts from the measured temperatures, not the frame's corrected
// ones, on the streaming record and on the frozen one alike.
TEST(CameraDataInfo, LocalCorrectionStartsFromTheMeasuredTemperatures) {
    camsim::Options o;
    o.prerender = 2;
    Rig rig(o);
    ASSERT_TRUE(rig.started);
    rig.option.m_fEmissivity = 0.5f; // the frame's correction moves every pixel
    ASSERT_EQ(rig.Connect(), 1);
    CCameraDataInfo& cam = rig.cam;
    const int w = cam.ImageWidth(), h = cam.ImageHeight();
    constexpr int kSlot = 2;
    AddLocalROI(cam, kSlot, {0, 0, w - 1, h - 1}, 0.95f); // the default: no correction of its own
    const std::pair<int, int> pixels[] = {{0, 0}, {w / 2, h / 2}, {w - 1, h - 1}};
    const auto expectMeasured = [&](bool frozen, const char* which) {
        const CCameraDataInfo::ReadRecords records(cam);
        const _image_data_info_& rec = frozen ? records.Freeze() : records.Stream();
        const std::vector<float>& local = rec.m_roi[kSlot].m_pLocalTemp;
        ASSERT_GE(local.size(), std::size_t(w) * h) << which;
        for (auto [x, y] : pixels) {
            const std::size_t p = std::size_t(y) * w + x;
            EXPECT_NEAR(local[p], ExpectedTemp(rec.m_raw[p]), 0.02) << which << " " << x << "," << y;
        }
    };
    int seen = rig.Frames();
    ASSERT_TRUE(WaitFor([&] { return rig.Frames() >= seen + 3; }));
    expectMeasured(false, "streaming");
    ASSERT_EQ(cam.SetStreaming(0), 1);
    expectMeasured(true, "just frozen");
    seen = rig.Frames();
    ASSERT_TRUE(WaitFor([&] { return rig.Frames() >= seen + 3; }));
    expectMeasured(true, "frozen");
}

TEST(CameraDataInfo, CameraLostDisconnectsAndNotifies) {
    camsim::Options o;
    o.prerender = 2;
    o.closeAfterFrames = 5;
    Rig rig(o);
    ASSERT_TRUE(rig.started);
    ASSERT_EQ(rig.Connect(), 1);
    ASSERT_TRUE(WaitFor([&] { return rig.observer.counts[CCameraDataInfo::kCameraLost].load() == 1; }));
    ASSERT_TRUE(rig.cam.m_endedEvent.wait(20000));
    EXPECT_EQ(rig.cam.GetConnectionState(), ConnectionState::Disconnected);
    EXPECT_FALSE(rig.cam.HasSocket());
    EXPECT_EQ(rig.cam.StreamStopThread(), 0); // already lost: returns at once

    // What a dialog or an alarm condition keeps: the address of a ROI slot, here one the user had drawn.
    const _roi_stats_info_* kept = rig.cam.Records().StreamROI(5);
    {
        CCameraDataInfo::EditRecords records(rig.cam);
        _roi_stats_info_& drawn = records.Stream().m_roi[5];
        drawn.m_bUsed = 1;
        drawn.ROI_NAME = "Drawn";
    }

    // A reconnect at once, while the lost stream thread may still be ending, gets a stream thread of
    // its own on the same records, emptied: the kept address is still the slot's.
    const int before = rig.Frames();
    ASSERT_EQ(rig.Connect(), 1);
    EXPECT_TRUE(WaitFor([&] { return rig.Frames() > before; }));
    EXPECT_EQ(rig.cam.Records().StreamROI(5), kept);
    const CCameraDataInfo::ReadRecords records(rig.cam);
    EXPECT_EQ(kept->m_bUsed, 0);
    EXPECT_EQ(kept->ROI_NAME, "");
    EXPECT_EQ(records.Stream().m_roi[std::size_t(rig.cam.GetFrameROIIdx())].ROI_NAME, "Image");
}

// A reader of the stream record (a dialog, an output job) holds the frame lock while connects and
// closes come and go: the connect fills its camera record on its own and hands it over under the
// lock, so the reader never meets a half-written one (ThreadSanitizer: a race on the record).
TEST(CameraDataInfo, ReadersOfTheCameraRecordMeetConnectsUnderTheLock) {
    Rig rig;
    ASSERT_TRUE(rig.started);
    rig.cam.SetConnectPauseMs(0);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            const CCameraDataInfo::ReadRecords records(rig.cam);
            const IRF_IR_CAM_DATA_T& rec = records.Stream().m_camData;
            if (rec.cameraInfo.modelCode != 0 || rec.packetKind != 0)
                ++reads;
        }
    });
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(rig.Connect(), 1) << round;
        rig.cam.StreamStopThread();
        rig.cam.Close();
    }
    done = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
}

// The camera drops the connection while the GUI thread freezes the picture, edits a ROI and sets an
// isotherm: the stream thread deletes the engine object on the failed receive, and none of the GUI's
// calls reaches the object, or the handle, being deleted (ThreadSanitizer: a race on the handle;
// AddressSanitizer: the wrapper's freed handle). Once the object is gone the calls say so, and stay so.
TEST(CameraDataInfo, CameraLostWhileTheGuiFreezesEditsARoiAndSetsAnIsotherm) {
    for (const int closeAfter : {3, 8, 20}) {
        SCOPED_TRACE(closeAfter);
        camsim::Options o;
        o.resolution = 0x20;
        o.fps = 60;
        o.prerender = 2;
        o.closeAfterFrames = closeAfter;
        Rig rig(o);
        ASSERT_TRUE(rig.started);
        rig.cam.SetConnectPauseMs(0);
        ASSERT_EQ(rig.Connect(), 1);
        CCameraDataInfo& cam = rig.cam;
        _isotherm_info_ iso;
        iso.m_nIndex = 2;
        iso.m_bEnable = 1;
        iso.m_fLowTemp = 25;
        iso.m_fHighTemp = 35;
        int rounds = 0, revived = 0;
        bool gone = false;
        while (rig.observer.counts[CCameraDataInfo::kCameraLost].load() == 0 || !cam.m_endedEvent.isSet()) {
            bool live = cam.SetStreaming(0) == 1;
            {
                // A ROI edit as the ROI tools make it: under the frame lock.
                CCameraDataInfo::EditRecords records(cam);
                _roi_stats_info_& roi = records.Stream().m_roi[2];
                roi.m_bUsed = 1;
                roi.ROI_TYPE = 2;
                roi.m_rcBound = {10 + rounds % 50, 10, 80, 60};
                live = cam.SetConfigROI(&roi) && live;
            }
            iso.m_fHighTemp = 35.0f + float(rounds % 10);
            live = cam.SetIsoTherm(iso) == 1 && live;
            cam.SetStreaming(1);
            revived += gone && live;
            gone = gone || !live;
            ++rounds;
        }
        EXPECT_EQ(revived, 0);
        EXPECT_FALSE(cam.HasEngine());
        EXPECT_EQ(cam.SetIsoTherm(iso), 0);
        {
            CCameraDataInfo::EditRecords records(cam);
            EXPECT_FALSE(cam.SetConfigROI(&records.Stream().m_roi[2]));
        }
        EXPECT_EQ(cam.SetStreaming(0), 0);
    }
}

// A reader holding the frame lock shared (an output job copying the raw frame and its camera record)
// finds the frame it locked, whatever the stream thread reads from the camera or the file meanwhile.
// The lock is taken inside the wait's predicate, where the analysis cannot follow it.
void ExpectLockedFrameKept(CCameraDataInfo& cam) QV_NO_THREAD_SAFETY_ANALYSIS {
    ASSERT_TRUE(WaitFor([&] { return cam.FramesProcessed() >= 2; }));
    std::uint32_t received = 0;
    // Taken between two frames: none read yet and waiting for the pipeline.
    ASSERT_TRUE(WaitFor([&] {
        cam.FrameLock().lock_shared();
        received = cam.FramesSinceConnect();
        if (received == cam.FramesProcessed())
            return true;
        cam.FrameLock().unlock_shared();
        return false;
    }));
    const std::vector<std::uint16_t> raw = cam.Records().Stream().m_raw;
    const int kind = cam.Records().Stream().m_camData.packetKind;
    // Not an ASSERT: a return here would leave the lock held and the stream thread waiting.
    EXPECT_TRUE(WaitFor([&] { return cam.FramesSinceConnect() > received; }));
    EXPECT_TRUE(cam.Records().Stream().m_raw == raw);
    EXPECT_EQ(cam.Records().Stream().m_camData.packetKind, kind);
    cam.FrameLock().unlock_shared();
    // The next frame differs, so the comparison above would have seen it written.
    ASSERT_TRUE(WaitFor([&] { return cam.FramesProcessed() > received; }));
    const CCameraDataInfo::ReadRecords records(cam);
    EXPECT_FALSE(records.Stream().m_raw == raw);
}

TEST(CameraDataInfo, ReceivedFrameWaitsForReadersOfTheLockedFrame) {
    camsim::Options o;
    o.prerender = 2;
    Rig rig(o);
    ASSERT_TRUE(rig.started);
    ASSERT_EQ(rig.Connect(), 1);
    ExpectLockedFrameKept(rig.cam);
}

// The screen paints its colour bar on the GUI thread while the camera closes on another: reading the
// palette never reaches the engine object being deleted (AddressSanitizer reported it from a paint).
TEST(CameraDataInfo, PaletteIsReadSafelyWhileTheCameraCloses) {
    for (int round = 0; round < 5; ++round) {
        Rig rig;
        ASSERT_TRUE(rig.started);
        ASSERT_EQ(rig.Connect(), 1);
        ASSERT_EQ(rig.cam.SetChangePalette(4), 1);
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::thread painter([&] {
            while (!stop.load()) {
                const int palette = rig.cam.GetPaletteType();
                EXPECT_TRUE(palette == 4 || palette == 13) << palette;
                EXPECT_NE(rig.cam.GetPaletteLUT(), nullptr);
                ++reads;
            }
        });
        while (reads.load() < 10)
            std::this_thread::yield();
        rig.cam.StreamStopThread();
        rig.cam.Close();
        stop = true;
        painter.join();
        EXPECT_EQ(rig.cam.GetPaletteType(), 13);
    }
}

// The colour bar (GUI thread) and an output job (its worker) read the palette table at the same time;
// both remember the last good palette in one place (ThreadSanitizer: a race on it).
TEST(CameraDataInfo, PaletteTableIsReadFromTwoThreadsAtOnce) {
    Rig rig;
    ASSERT_TRUE(rig.started);
    ASSERT_EQ(rig.Connect(), 1);
    ASSERT_EQ(rig.cam.SetChangePalette(4), 1);
    const std::uint8_t* expected = rig.cam.GetPaletteLUT();
    auto read = [&] {
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(rig.cam.GetPaletteLUT(), expected);
    };
    std::thread output(read);
    read();
    output.join();
}

// The windows' commands return at once and reach the camera in the order posted, from the sender
// thread of their screen; each tells its outcome. After the connection's end they send nothing.
TEST(CameraDataInfo, PostedCommandsGoOutInOrderFromTheirScreensSender) {
    camsim::Options o;
    o.prerender = 2;
    Rig rig(o);
    ASSERT_TRUE(rig.started);
    ASSERT_EQ(rig.Connect(), 1);
    std::mutex lock;
    std::vector<std::pair<int, std::string>> done;
    const auto told = [&](int sent) {
        std::lock_guard guard(lock);
        done.emplace_back(sent, platform::CurrentThreadName());
    };
    rig.cam.PostFrameRateSkip(5, told);
    rig.cam.PostNUC(told);
    rig.cam.PostMessageToCamera(qvlink::wire::setting::rv::kDigitalOutput[1], 1, 0, told);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(lock);
        return done.size() == 3;
    }));
    for (const auto& [sent, thread] : done) {
        EXPECT_EQ(1, sent);
        EXPECT_EQ("CmdSender[0]", thread);
    }
    std::vector<std::uint16_t> codes;
    for (const auto& r : rig.sim.Received())
        if (r.id == qvlink::wire::packet::kSetCamData)
            codes.push_back(r.code);
    const std::vector<std::uint16_t> posted = {qvlink::wire::setting::kStreamMode, qvlink::wire::setting::rv::kNucNow,
                                               qvlink::wire::setting::rv::kDigitalOutput[1]};
    EXPECT_TRUE(std::search(codes.begin(), codes.end(), posted.begin(), posted.end()) != codes.end());

    rig.cam.StreamStopThread();
    rig.cam.Close();
    rig.cam.PostNUC(told);
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard guard(lock);
        return done.size() == 4;
    }));
    EXPECT_EQ(0, done.back().first);
}

TEST(CameraDataInfo, CallsBeforeAConnectionDoNothing) {
    _camera_option_info_ option;
    CCameraDataInfo cam(FrameSource::Camera, 2, &option);
    EXPECT_EQ(cam.SetStreaming(0), 0);
    EXPECT_EQ(cam.LinkForTesting().SendMessageToCamera(qvlink::wire::setting::rv::kDigitalOutput[0], 1, 0), 0);
    cam.SetAlarmDigitalOutput(0, 1);
    EXPECT_EQ(cam.DigitalOutput(0), 0);
    EXPECT_EQ(cam.SetChangePalette(3), 0);
    EXPECT_EQ(cam.GetPaletteType(), 13);
    EXPECT_NE(cam.GetPaletteLUT(), nullptr);
    EXPECT_FALSE(cam.CopyHistogram(0, {}, {}));
    EXPECT_EQ(cam.GetROIName(0), "");
    EXPECT_EQ(cam.GetRangeMinTemp(), 0.0f);
    EXPECT_EQ(cam.StreamStopThread(), 0);
    EXPECT_EQ(cam.Close(), 1);
    // The records exist from the start: a profile asked for now is taken, and the next connect's
    // reset lets it go with every other consumer.
    const int profile = cam.AddProfile(0, 2);
    ASSERT_GE(profile, 0);
    cam.AddHistogram(0);
    ASSERT_TRUE(cam.CopyHistogram(0, {}, {}));
    cam.InitObject();
    EXPECT_EQ(cam.GetProfile(profile), nullptr);
    EXPECT_FALSE(cam.CopyHistogram(0, {}, {}));
    EXPECT_EQ(cam.AddProfile(0, 2), profile); // its slot is free again
}

TEST(CameraDataInfo, IspErrorNames) {
    const std::pair<int, const char*> cases[] = {
        {2, "SUCCESS"},          {0, "NONE"}, {-8, "INVALID_ROI_RANGE"}, {-18, "CL_ERROR"}, {-12, "UNKOWN ERROR CODE"},
        {7, "UNKOWN ERROR CODE"}};
    for (auto [code, text] : cases)
        EXPECT_STREQ(CCameraDataInfo::GetISPErrorString(code), text) << code;
}

} // namespace

namespace {

class StoredData : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(m_db.SetDBInfo(m_dir / "groupdb.db"), 1);
        for (const auto& layout : DbTableLayouts())
            ASSERT_GE(m_db.ExecuteQuery(BuildCreateTableSql(layout, layout.name), true), 0);
    }
    void Exec(const SqlStatement& s) { ASSERT_GE(m_db.ExecuteQuery(s, true), 0) << s.text; }

    qvtest::TempDir m_dir{"camdata_db_"}; // outlives the database kept in it
    CDBManager m_db;
};

TEST_F(StoredData, RoisAndAlarmsOfTheCameraAreLoadedAtConnect) {
    const char* roi =
        "INSERT INTO ROI_INFO (GROUP_ID, CAMERA_ID, ROI_INDEX, ROI_NAME, ROI_TYPE, LEFT, TOP, RIGHT, BOTTOM, "
        "POLYGON_POINT, ROI_LOCAL_PARAM, ROI_EMISSIVITY, ROI_ATM_TEMP, ROI_ATM_TRANS, ROI_ZERO_OFFSET) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    Exec({roi, {"G1", "C1", 2, "Box", 2, 10, 20, 50, 60, "", 1, "0.90", "25.00", "1.00", "0"}});
    Exec({roi, {"G1", "C1", 3, "Wire", 1, 0, 0, 0, 0, "0,0:640,480", 0, "0.95", "20.00", "1.00", "0"}});
    Exec({roi, {"G1", "C1", 0, "Clash", 2, 1, 1, 5, 5, "", 0, "0.95", "20.00", "1.00", "0"}}); // whole-frame slot
    Exec({roi, {"G1", "C1", 40, "Beyond", 0, 1, 1, 0, 0, "", 0, "0.95", "20.00", "1.00", "0"}});
    Exec({roi, {"G2", "C1", 4, "Other camera", 0, 1, 1, 0, 0, "", 0, "0.95", "20.00", "1.00", "0"}});
    const char* alarm = "INSERT INTO ALARM_SCHEDULE_INFO (ALARM_ID, GROUP_ID, CAMERA_ID, ALARM_IDX, ALARM_ENABLE, "
                        "ALARM_ALIAS, SCHEDULE_TYPE, DATE_TIME_E) VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
    Exec({alarm, {"A1", "G1", "C1", 3, 1, "Hot", 1, "2000-01-01 00:00:00"}});
    Exec({alarm, {"A2", "G1", "C1", 7, 1, "Warm", 1, "not a date"}});
    const char* cond = "INSERT INTO ALARM_ROI_CONDITION (CONDITION_ID, ALARM_ID, ROI_INDEX, ROI_NAME, TEMPERATURE) "
                       "VALUES (?, ?, ?, ?, ?)";
    Exec({cond, {"K1", "A1", 2, "Box", "40.50"}});
    Exec({cond, {"K2", "A1", -1, "", "0"}});

    Rig rig;
    rig.option.m_strGroupID = "G1";
    rig.option.m_strCameraID = "C1";
    rig.cam.SetDatabase(&m_db);
    ASSERT_EQ(rig.Connect(), 1);
    CCameraDataInfo& cam = rig.cam;

    // The stored ROIs are rebuilt by the screen's ROI set (its own tests); a camera without one
    // keeps only the whole-frame ROI.
    EXPECT_EQ(cam.GetROIName(0), "Image");
    EXPECT_EQ(cam.GetROIName(2), "");

    ASSERT_EQ(cam.m_alarms.size(), 2u);
    const auto& hot = *cam.m_alarms.front();
    EXPECT_TRUE(hot.m_bExpired);
    EXPECT_FALSE(hot.ALARM_ENABLE);
    const auto& warm = *cam.m_alarms.back();
    EXPECT_FALSE(warm.m_bExpired);
    EXPECT_TRUE(warm.ALARM_ENABLE);
    EXPECT_EQ(cam.Lists().alarmIdxMask.load(), (1 << 3) | (1 << 7));
    ASSERT_EQ(hot.m_vecCondition.size(), 2u);
    EXPECT_EQ(hot.m_vecCondition.front()->m_pROIInfo, cam.Records().StreamROI(2));
    EXPECT_FLOAT_EQ(hot.m_vecCondition.front()->TEMPERATURE, 40.5f);
    EXPECT_EQ(hot.m_vecCondition.back()->m_pROIInfo, nullptr);
}

} // namespace

namespace {

// A recording written by the SDK: frames whose pixel (x, y) holds 1000 + 1000 * frame + x (frame 0-based).
std::filesystem::path WriteRecording(const std::filesystem::path& dir, int frames, std::uint32_t interval) {
    qvtest::TsqContent content;
    content.frames = frames;
    content.fill = [](int f, std::uint16_t* px) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                px[std::size_t(y) * 640 + std::size_t(x)] = std::uint16_t(1000 + 1000 * (f - 1) + x);
    };
    content.interval = [interval](int) { return interval; };
    content.intervalOffset = kTrailerInterval;
    EXPECT_TRUE(qvtest::WriteTsq(dir / "take.tsq", content));
    return dir / "take.tsq";
}

TEST(CameraDataInfoPlayer, PlaysARecordingToItsEndOnce) {
    ASSERT_TRUE(qvtest::EnsureCameraData());
    const qvtest::TempDir dir{"camdata_tsq_"};
    const auto path = WriteRecording(dir.Path(), 5, 5);
    {
        _camera_option_info_ option;
        option.m_nAGCMode = 2;
        CountingObserver observer;
        CCameraDataInfo cam(FrameSource::Recording, 1000, &option);
        cam.Attach(&observer, "test");
        ASSERT_EQ(cam.Connect(256, QString::fromStdString(path.string())), 1);
        EXPECT_EQ(cam.TotalFrames(), 5);
        EXPECT_EQ(cam.RecordingFrameStride(), 482L * 640 * 2);
        EXPECT_EQ(cam.ImageWidth(), 640);

        option.m_nPlayMode = 3;
        cam.Player().m_bLoop = 0;
        cam.m_wakeEvent.set();
        ASSERT_TRUE(WaitFor([&] { return observer.counts[CCameraDataInfo::kPlayEnd].load() >= 1; }));
        ASSERT_TRUE(WaitFor([&] { return observer.counts[CCameraDataInfo::kFrame].load() >= 6; }));
        EXPECT_EQ(cam.Player().m_nCurrFrame.load(), 5);
        EXPECT_EQ(option.m_nPlayMode.load(), 2);
        EXPECT_EQ(cam.m_nStreamPeriod.load(), 5);
        {
            const CCameraDataInfo::ReadRecords records(cam);
            for (int x : {0, 10, 639}) {
                const std::uint16_t raw = std::uint16_t(1000 + 1000 * 4 + x);
                EXPECT_EQ(records.Stream().m_raw[std::size_t(100) * 640 + x], raw);
                EXPECT_NEAR(cam.NewestFrame()->temp[std::size_t(100) * 640 + x], ExpectedTemp(raw), 0.02) << x;
            }
        }
        // Stays at the end, notified once.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(observer.counts[CCameraDataInfo::kPlayEnd].load(), 1);

        // With loop the range wraps to the first frame.
        cam.Player().m_bLoop = 1;
        option.m_nPlayMode = 3;
        ASSERT_TRUE(WaitFor([&] { return cam.Player().m_nCurrFrame.load() == 1; }));
        cam.StreamStopThread();
        cam.Close();
        EXPECT_FALSE(cam.IsRecordingOpen());
        cam.Detach(&observer);
    }
}

TEST(CameraDataInfoPlayer, FrameReadFromTheFileWaitsForReadersOfTheLockedFrame) {
    ASSERT_TRUE(qvtest::EnsureCameraData());
    const qvtest::TempDir dir{"camdata_tsq_lock_"};
    const auto path = WriteRecording(dir.Path(), 5, 5);
    {
        _camera_option_info_ option;
        option.m_nAGCMode = 2;
        CCameraDataInfo cam(FrameSource::Recording, 1000, &option);
        ASSERT_EQ(cam.Connect(256, QString::fromStdString(path.string())), 1);
        cam.Player().m_bLoop = 1;
        option.m_nPlayMode = 3;
        cam.m_wakeEvent.set();
        ExpectLockedFrameKept(cam);
        cam.StreamStopThread();
        cam.Close();
    }
}

} // namespace
