// One frame's alarm evaluation (ten alarms, four conditions each, over twenty ROIs) against the
// frame chain of one simulated camera measured in the same run: CPU time per processed frame.
#include "model/alarms/AlarmScheduleManager.h"

#include "mireluxkit/AlarmTestKit.h"
#include "model/camdata/CameraDataInfo.h"
#include "framework/camoption/CameraOptionInfo.h"
#include "camsim/CamSim.h"
#include "common/Observer.h"
#include "testkit/CameraData.h"
#include "testkit/FrameCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

using qvtest::FrameCounter;
using qvtest::ProcessCpuSeconds;

// CPU milliseconds per processed frame of one camera (the simulator's pre-rendered scene included).
double FrameChainCpuMs(std::uint8_t resolution) {
    // The port is left at 0 and read back through sim.Port() once the simulator has started.
    camsim::Options o;
    o.address = "127.0.0.1";
    o.port = 0;
    o.resolution = resolution;
    o.fps = 30;
    o.prerender = 8;
    camsim::Simulator sim(o);
    std::string error;
    // Zero means "no measurement" here and at the end; TenAlarmsOneFrame tests for it before it
    // divides by the result.
    if (!sim.Start(error))
        return 0;
    _camera_option_info_ option;
    FrameCounter counter;
    // The camera object is given the address of option and, through Attach, that of counter, so
    // both are declared before it and outlive it.
    CCameraDataInfo cam(FrameSource::Camera, 0, &option);
    cam.SetConnectPort(sim.Port());
    cam.Attach(&counter, "bench");
    double ms = 0;
    if (cam.Connect(256, "127.0.0.1", 15001) == 1) {
        // Both counts start after the connection is up, so connecting is not charged to the
        // frames. With 150 frames and 0.3 s of CPU time in the five seconds, the result is 2 ms
        // per frame.
        const int f0 = counter.frames.load();
        const double c0 = ProcessCpuSeconds();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const int frames = counter.frames.load() - f0;
        ms = frames ? (ProcessCpuSeconds() - c0) * 1000.0 / frames : 0;
    }
    // This also runs after a failed connect. The stream thread ends before the observer is
    // detached, and the simulator stops last.
    cam.StreamStopThread();
    cam.Close();
    cam.Detach(&counter);
    sim.Stop();
    return ms;
}

// The frame chain is measured before the alarms are set up, so its CPU time holds none of their
// work. The library may call this function several times while it settles the iteration count, and
// each call measures the chain anew.
void TenAlarmsOneFrame(benchmark::State& state) {
    if (!qvtest::EnsureCameraData())
        std::abort();
    const double chainMs = FrameChainCpuMs(static_cast<std::uint8_t>(state.range(0)));
    if (chainMs <= 0) {
        state.SkipWithError("the camera did not stream");
        return;
    }
    alarmtest::FakeClock clock;
    alarmtest::FakeHost host(clock);
    alarmtest::FakeRois rois;
    for (int i = 0; i < 20; ++i) {
        rois.roi[std::size_t(i)].m_fMax = 70.0f + float(i);
        rois.roi[std::size_t(i)].m_fAvg = 40.0f;
        rois.roi[std::size_t(i)].m_nAlarmDrawIdx = i % 10;
    }
    CAlarmScheduleManager manager(0);
    manager.Init(0, &host);
    std::vector<std::shared_ptr<_alarm_schedule_info_>> alarms;
    for (int a = 0; a < 10; ++a) {
        auto alarm = alarmtest::MaxAlarm(a, a, rois.roi[std::size_t(a)], 60);
        for (int c = 1; c < 4; ++c) {
            auto cond = NewAlarmROICondition();
            // The added conditions look at ROIs other than the alarm's own: for alarm 9 they are
            // 14, 19 and 4.
            cond->ROI_INDEX = (a + 5 * c) % 20;
            cond->TARGET = std::uint32_t(c % 3);
            cond->TYPE = std::uint32_t(c % 4);
            cond->TEMPERATURE = 30;
            cond->TEMP_START = 20;
            cond->TEMP_END = 80;
            // The condition keeps a plain pointer into rois, which therefore has to outlive the
            // alarms.
            cond->m_pROIInfo = &rois.roi[std::size_t(cond->ROI_INDEX)];
            alarm->m_vecCondition.push_back(cond);
        }
        alarm->ALARM_ROI_COMBAINATION = "[C1] & [C2] | [C3] & [C4]";
        alarm->THRESHOLD_TIME = 0;
        alarm->OUTPUT_DIGITAL_1 = true;
        alarms.push_back(alarm);
    }
    // Every alarm on, its actions started: the steady pass of a frame while alarms hold.
    for (int pass = 0; pass < 3; ++pass) {
        for (auto& a : alarms)
            manager.AlarmNoSchedule(*a);
        clock.Advance(50);
    }
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (auto& a : alarms)
            manager.AlarmNoSchedule(*a);
        clock.Advance(1);
    }
    const double passNs =
        double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count()) /
        double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    host.TakeLog();
    state.counters["frame_chain_cpu_ms"] = chainMs;
    state.counters["ten_alarms_us"] = passNs / 1000.0;
    // A pass of 50,000 ns against a chain of 2 ms gives 2.5 percent.
    state.counters["percent_of_frame"] = passNs / (chainMs * 1e6) * 100.0; // aim: at most 5
}

} // namespace

// The argument is the resolution code for the simulator. It changes only the frame chain used for
// comparison, not the alarm work.
BENCHMARK(TenAlarmsOneFrame)->Arg(0x21)->Arg(0x22)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
