// A live screen on a simulated 1024 x 768 camera (30 frames/s) on loopback: the stream thread's CPU
// time per frame with no chart window, then with four oscilloscopes of four ROIs each, which copy
// every frame's temperatures with the ROIs' geometry. Reports both and their ratio, and the image
// engine's own chain on one of the same frames, run on its own object, as the floor the first is held to.
#include "model/camdata/IspApi.h"
#include "analysis/charts/ChartWindows.h"
#include "screens/live/CameraViewDlg.h"
#include "livekit/LiveRig.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/QtBenchMain.h"
#include "analysis/roi/VantorROI.h"
#include "framework/uithreads/UIChartThread.h"

#include "common/Observer.h"
#include "resources/abi/CommandIds.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <shared_mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs on the stream thread at the end of every frame: the thread's CPU time since the last frame.
class StreamThreadClock : public IObserver {
public:
    void Update(CSubject*, int code, WPARAM, LPARAM) override {
        if (code != CCameraDataInfo::kFrame)
            return;
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        const std::int64_t now = std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        if (m_last != 0) {
            m_busyNs += now - m_last;
            ++m_frames;
        }
        m_last = now;
    }
    void Restart() {
        m_busyNs = 0;
        m_frames = 0;
    }
    // Milliseconds of stream-thread time per frame since Restart.
    [[nodiscard]] double MsPerFrame() const {
        const int frames = m_frames.load();
        return frames > 0 ? double(m_busyNs.load()) / 1e6 / frames : 0.0;
    }
    [[nodiscard]] int Frames() const { return m_frames.load(); }

private:
    std::int64_t m_last = 0; // stream thread only
    std::atomic<std::int64_t> m_busyNs{0};
    std::atomic<int> m_frames{0};
};

struct Camera1024 {
    Camera1024() {
        camsim::Options o;
        o.resolution = 0x22; // 1024 x 768
        o.prerender = 4;     // the scene's rendering is not what is measured
        sim = qvtest::StartSim(0, o);
    }
    std::unique_ptr<camsim::Simulator> sim;
};

class Rig : public Camera1024, public qvtest::LiveRig {
public:
    Rig() : LiveRig({sim ? sim->Port() : std::uint16_t(0)}, Services()) {}
    static LiveScreenServices Services() {
        LiveScreenServices services;
        services.watchdogMs = 120000;
        return services;
    }
};

std::int64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The engine's chain for one picture of the screen's newest frame: temperatures, the whole-frame
// ROI's statistics and histogram, grey, paletted and isotherm images. Milliseconds of CPU per frame,
// or 0 when no engine object could be made.
double EngineChainMs(CCameraDataInfo& cam, _camera_option_info_* option, int reps) {
    std::vector<std::uint16_t> raw;
    __qv_camera_isp_initial_configuration__ cfg{};
    int width = 0, height = 0;
    {
        const CCameraDataInfo::ReadRecords records(cam);
        raw = records.Stream().m_raw;
        cfg = cam.IspConfig();
        width = cam.ImageWidth();
        height = cam.ImageHeight();
    }
    CIspApi isp;
    __qv_camera_isp_sdk_error_code__ err = NONE;
    void* h = isp.CreateObject(&cfg, &err);
    if (!h || err != SUCCESS)
        return 0.0;
    __qv_camera_isp_sdk_roi_config_param__ frameRoi{};
    frameRoi.enabled = 1;
    frameRoi.type = 2;
    frameRoi.width = width;
    frameRoi.height = height;
    __qv_camera_isp_sdk_palette_config_param__ pal{};
    pal.palette_index = option ? option->m_nPalette.load() : 0;
    pal.bits_per_pixel = 32;
    if (isp.SetROI(h, &frameRoi, 0) != SUCCESS || isp.SetPalette(h, &pal) != SUCCESS) {
        isp.DeleteObject(h);
        return 0.0;
    }
    const int range = option ? option->m_nRangeIdx.load() : 0;
    const std::size_t n = raw.size();
    std::vector<float> temp(n);
    std::vector<std::uint8_t> grey(n), paletted(n * 4), iso(n * 4);
    std::vector<std::int32_t> bins(256);
    std::vector<float> edges(257), scale(257);
    const std::int64_t start = ThreadCpuNs();
    for (int i = 0; i < reps; ++i) {
        isp.Raw2Temp(h, temp.data(), raw.data(), range);
        __qv_camera_isp_sdk_roi_statistics__ st{};
        isp.GetROIStats(h, &st, temp.data(), 0);
        const __qv_camera_isp_sdk_histogram_config__ hist{0, 256, st.min_value, st.max_value};
        isp.GetHistogram(h, bins.data(), edges.data(), temp.data(), &hist);
        __qv_camera_isp_sdk_agc_config_param__ agc{};
        agc.temp_low = st.min_value;
        agc.temp_high = st.max_value;
        isp.GetGreyImage(h, grey.data(), scale.data(), temp.data(), &agc);
        isp.GetPalettedImage(h, paletted.data(), grey.data());
        isp.GetIsoImage(h, iso.data(), paletted.data(), temp.data(), grey.data());
        benchmark::DoNotOptimize(iso.data());
    }
    const double ms = double(ThreadCpuNs() - start) / 1e6 / reps;
    isp.DeleteObject(h);
    return ms;
}

// Lets the stream run for `span` while the GUI thread paints the windows as it would.
double Measure(StreamThreadClock& clock, std::chrono::seconds span) {
    clock.Restart();
    const auto end = std::chrono::steady_clock::now() + span;
    qvtest::PumpUntil([&] { return std::chrono::steady_clock::now() >= end; }, span + 5s);
    return clock.MsPerFrame();
}

void OscilloscopeFeed(benchmark::State& state) {
    const auto span = std::chrono::seconds(state.range(0));
    RegisterChartWindows();
    Rig rig;
    rig.Open();
    CCameraViewDlg* screen = rig.WaitState(0, LiveScreenState::Streaming, 60s) ? rig.Screen(0) : nullptr;
    if (!screen) {
        state.SkipWithError("the screen did not stream");
        return;
    }
    CVantorROI& roi = screen->ROISet();
    for (int i = 0; i < 4; ++i) {
        const int x = 50 + 240 * i;
        if (roi.AddRect({x, 100 + 120 * i}, {x + 199, 249 + 120 * i}, true, "Bench", 0x00FF00) < 0) {
            state.SkipWithError("a ROI was refused");
            return;
        }
    }
    StreamThreadClock clock;
    screen->Camera().Attach(&clock, "bench");
    for (auto _ : state) {
        const double engine = EngineChainMs(screen->Camera(), screen->Camera().m_pOption, 200);
        if (engine <= 0) {
            state.SkipWithError("no engine object for the chain");
            break;
        }
        const double none = Measure(clock, span);
        const int framesNone = clock.Frames();
        roi.ClearMultiSelect();
        for (int slot = 0; slot < kRoiCount; ++slot)
            if (slot != roi.GetFrameROIIdx() && !roi.GetROIName(slot).isEmpty())
                roi.SelectROI(slot, false);
        for (int w = 0; w < 4; ++w)
            OnChartCommand(roi, screen, QStringLiteral("Bench"), cmd::ChartOscilloscope);
        platform::ui::DrainPosted();
        const double four = Measure(clock, span);
        state.counters["stream_ms_per_frame_none"] = none;
        state.counters["stream_ms_per_frame_four_oscilloscopes"] = four;
        state.counters["engine_chain_ms_per_frame"] = engine;
        state.counters["ratio_none_to_engine"] = none / engine;
        state.counters["ratio"] = none > 0 ? four / none : 0.0;
        state.counters["frames_none"] = framesNone;
        state.counters["frames_four"] = clock.Frames();
    }
    screen->Camera().Detach(&clock);
    CUIChartThread::SetHooks({});
}

} // namespace

BENCHMARK(OscilloscopeFeed)->Arg(10)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv) {
    return qvtest::RunQtBenchmarks<QApplication>(argc, argv);
}
