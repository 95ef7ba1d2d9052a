// A player playing a 1024 x 768 recording at its recorded pace (33 ms a frame), with and without an
// AVI movie being written of it, in one run: the movie is encoded off the stream thread, so the
// frames per second of the two should lie within a few per cent of each other. The stream thread's
// own share of a movie is 1 to 3 ms a frame (converting the frame and queueing it). On a
// machine with more work than cores the two lie further apart, 3 to 21 % at a load of 35 to 60 on
// 15 cores: the encoders need about a core, and a full machine takes it from every thread alike,
// the player's included. Encoders at a lower priority were tried: they fall behind, the queue fills
// and the stream thread waits for room (up to 28 % slower), so they keep the player's priority.
//
// BM_StartStopCycles starts and stops a movie every few frames, as a user clicking quickly does
// (every other start before the stopped movie's next frame):
// a movie that ends is finished on the recorder's own thread, so no frame should wait more than one
// frame time (max_frame_wait_ms against frame_ms) and the start and stop calls of the window
// return at once (max_start_ms, max_stop_ms).
#include "model/camdata/CameraDataInfo.h"
#include "model/recording/camera/CameraRecorders.h"
#include "framework/camoption/CameraOptionInfo.h"
#include "common/Observer.h"
#include "qv_link/QvLinkTsq.h"
#include "testkit/CameraData.h"
#include "testkit/TempDir.h"
#include "testkit/TsqWriter.h"
#include "testkit/WaitFor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1024, kH = 768;
constexpr int kRecordedFrames = 60;
constexpr int kFramesPerIteration = 30;

using Clock = std::chrono::steady_clock;

class FrameCounter : public IObserver {
public:
    void Update(CSubject*, int code, WPARAM, LPARAM) override {
        if (code != CCameraDataInfo::kFrame)
            return;
        {
            std::lock_guard lock(m);
            if (timing)
                times.push_back(Clock::now());
        }
        ++frames;
    }
    // The intervals between the frames since the last call, in milliseconds.
    std::vector<double> TakeIntervals() {
        std::lock_guard lock(m);
        std::vector<double> out;
        for (std::size_t i = 1; i < times.size(); ++i)
            out.push_back(std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
        times.clear();
        return out;
    }
    std::atomic<int> frames{0};
    std::mutex m;
    bool timing = false;
    std::vector<Clock::time_point> times;
};

// A scene that changes every frame as a real one does: a warm spot moving across a gradient.
std::filesystem::path MakeRecording(const std::filesystem::path& dir) {
    auto path = dir / "scene.tsq";
    qvtest::TsqContent content;
    content.width = kW;
    content.height = kH;
    content.frames = kRecordedFrames;
    content.resolution = 0x22;
    content.fill = [](int f, std::uint16_t* px) {
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int dx = x - 12 * f, dy = y - kH / 2;
                const bool spot = dx * dx + dy * dy < 80 * 80;
                px[y * kW + x] = std::uint16_t(6000 + x * 4 + y * 2 + (spot ? 3000 : 0) + (x * 7 + y * 13 + f) % 23);
            }
    };
    content.interval = [](int) { return std::uint32_t(33); };
    content.intervalOffset = kTrailerInterval;
    return qvtest::WriteTsq(path, content) ? path : std::filesystem::path();
}

struct Fixture {
    Fixture() {
        qvtest::EnsureCameraData();
        path = MakeRecording(dir.Path());
        option.m_nAGCMode = 2;
        CameraRecorders::Hooks hooks;
        hooks.notify = [](const RecordNotice&) {};
        hooks.driveState = [](const std::string&) { return 0; };
        hooks.driveReport = [](const std::string&, bool) {};
        hooks.driveUnknown = [](const std::string&) {};
        recorders = std::make_unique<CameraRecorders>(cam, hooks);
        cam.Attach(&counter, "bench");
        cam.Connect(256, QString::fromStdString(path.string()));
        cam.Player().m_bLoop = 1;
        option.m_nPlayMode = 3;
        cam.m_wakeEvent.set();
    }
    ~Fixture() {
        recorders->OnScreenClose(std::chrono::steady_clock::now() + AviRecorder::kCloseBound);
        cam.StreamStopThread();
        cam.Close();
        cam.Detach(&counter);
        recorders.reset();
    }
    // Frames per second over kFramesPerIteration frames as the player paces them.
    double Play() {
        const int from = counter.frames.load();
        (void)qvtest::WaitFor([&] { return counter.frames.load() > from; });
        const int start = counter.frames.load();
        const auto t0 = std::chrono::steady_clock::now();
        (void)qvtest::WaitFor([&] { return counter.frames.load() >= start + kFramesPerIteration; },
                              std::chrono::seconds(60));
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return (counter.frames.load() - start) / s;
    }
    qvtest::TempDir dir{"player_avi_"};
    std::filesystem::path path;
    _camera_option_info_ option;
    FrameCounter counter;
    CCameraDataInfo cam{FrameSource::Recording, 1000, &option};
    std::unique_ptr<CameraRecorders> recorders;
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_PlayerPace(benchmark::State& state) {
    Fixture& f = Shared();
    const bool avi = state.range(0) != 0;
    if (avi)
        f.recorders->Avi().StartAVIRecord((f.dir.Path() / "movie.avi").string());
    double frames = 0, seconds = 0;
    for (auto _ : state) {
        const double fps = f.Play();
        frames += kFramesPerIteration;
        seconds += kFramesPerIteration / fps;
        state.SetIterationTime(kFramesPerIteration / fps);
    }
    if (avi) {
        f.recorders->Avi().Close(std::chrono::steady_clock::now() + AviRecorder::kCloseBound);
        std::filesystem::remove(f.dir.Path() / "movie.avi");
    }
    state.counters["frames_per_s"] = frames / seconds;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_StartStopCycles(benchmark::State& state) {
    constexpr int kCycles = 20;
    Fixture& f = Shared();
    AviRecorder& avi = f.recorders->Avi();
    const auto waitFrames = [&](int n) {
        const int from = f.counter.frames.load();
        (void)qvtest::WaitFor([&] { return f.counter.frames.load() >= from + n; }, std::chrono::seconds(60));
    };
    double maxStart = 0, maxStop = 0, maxWait = 0, frameMs = 0;
    for (auto _ : state) {
        {
            std::lock_guard lock(f.counter.m);
            f.counter.times.clear();
            f.counter.timing = true;
        }
        const auto t0 = Clock::now();
        for (int i = 0; i < kCycles; ++i) {
            const auto path = f.dir.Path() / ("cycle" + std::to_string(i) + ".avi");
            auto t = Clock::now();
            avi.StartAVIRecord(path.string());
            maxStart = std::max(maxStart, Ms(Clock::now() - t));
            waitFrames(6);
            t = Clock::now();
            avi.StopAVIRecord();
            maxStop = std::max(maxStop, Ms(Clock::now() - t));
            // Every other start comes before the frame that would end the stopped movie.
            if (i % 2 == 0)
                waitFrames(2);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        {
            std::lock_guard lock(f.counter.m);
            f.counter.timing = false;
        }
        std::vector<double> gaps = f.counter.TakeIntervals();
        if (!gaps.empty()) {
            std::sort(gaps.begin(), gaps.end());
            frameMs = gaps[gaps.size() / 2];
            maxWait = std::max(maxWait, gaps.back() - frameMs);
        }
        avi.Close(std::chrono::steady_clock::now() + AviRecorder::kCloseBound);
        for (int i = 0; i < kCycles; ++i)
            std::filesystem::remove(f.dir.Path() / ("cycle" + std::to_string(i) + ".avi"));
    }
    state.counters["frame_ms"] = frameMs;
    state.counters["max_frame_wait_ms"] = maxWait;
    state.counters["max_start_ms"] = maxStart;
    state.counters["max_stop_ms"] = maxStop;
}

} // namespace

BENCHMARK(BM_StartStopCycles)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerPace)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"avi"})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
