// A live screen on a simulated 1024 x 768 camera (30 frames/s) on loopback: the stream thread's CPU
// time per frame with no chart window, then with four oscilloscopes of four ROIs each, which copy
// every frame's temperatures with the ROIs' geometry. Reports both and their ratio.
#include "charts/ChartWindows.h"
#include "live/CameraViewDlg.h"
#include "livekit/LiveRig.h"
#include "qttestkit/PumpUntil.h"
#include "qttestkit/QtBenchMain.h"
#include "roi/VantorROI.h"
#include "uithreads/UIChartThread.h"

#include "common/Observer.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <ctime>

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
        const double none = Measure(clock, span);
        const int framesNone = clock.Frames();
        roi.ClearMultiSelect();
        for (int slot = 0; slot < kRoiCount; ++slot)
            if (slot != roi.GetFrameROIIdx() && !roi.GetROIName(slot).isEmpty())
                roi.SelectROI(slot, false);
        for (int w = 0; w < 4; ++w)
            OnChartCommand(roi, screen, QStringLiteral("Bench"), 40038);
        platform::ui::DrainPosted();
        const double four = Measure(clock, span);
        state.counters["stream_ms_per_frame_none"] = none;
        state.counters["stream_ms_per_frame_four_oscilloscopes"] = four;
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
