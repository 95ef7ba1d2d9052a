// A player playing a 1024 x 768 recording at its recorded pace (33 ms a frame), with and without an
// AVI movie being written of it, in one run: the movie is encoded off the stream thread, so the
// frames per second of the two should lie within a few per cent of each other.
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

#include <atomic>
#include <chrono>
#include <filesystem>

namespace {

constexpr int kW = 1024, kH = 768;
constexpr int kRecordedFrames = 60;
constexpr int kFramesPerIteration = 30;

class FrameCounter : public IObserver {
public:
    void Update(CSubject*, int code, WPARAM, LPARAM) override {
        if (code == CCameraDataInfo::kFrame)
            ++frames;
    }
    std::atomic<int> frames{0};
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
        cam.m_bLoop = 1;
        option.m_nPlayMode = 3;
        cam.m_wakeEvent.set();
    }
    ~Fixture() {
        recorders->OnScreenClose();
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
        f.recorders->Avi().Close();
        std::filesystem::remove(f.dir.Path() / "movie.avi");
    }
    state.counters["frames_per_s"] = frames / seconds;
}

} // namespace

BENCHMARK(BM_PlayerPace)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"avi"})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
