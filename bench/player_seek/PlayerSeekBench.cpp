// A player's jump to a random frame of a 600 MiB recording, forward and backward, against a step
// to the next frame: frames are found by their offset, so a jump costs what a step costs.
#include "model/camdata/CameraDataInfo.h"
#include "model/camdata/ImageDataInfo.h"
#include "framework/camoption/CameraOptionInfo.h"
#include "camsim/CamSim.h"
#include "common/Observer.h"
#include "qv_link/QvLinkTsq.h"
#include "testkit/CameraData.h"
#include "testkit/TempDir.h"
#include "testkit/TsqWriter.h"
#include "testkit/WaitFor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;
constexpr long kStride = long(kH + 2) * kW * 2;

class FrameCounter : public IObserver {
public:
    void Update(CSubject*, int code, WPARAM, LPARAM) override {
        if (code == CCameraDataInfo::kFrame)
            ++frames;
    }
    std::atomic<int> frames{0};
};

// A recording of about 600 MiB: one frame from qv_link's writer, then every further frame's head
// written at its offset into a sparse file (the pixels read as zeros).
std::filesystem::path MakeRecording(const std::filesystem::path& dir, int& frames) {
    auto path = dir / "big.tsq";
    qvtest::TsqContent content;
    content.width = kW;
    content.height = kH;
    content.fill = [](int, std::uint16_t* px) { std::fill(px, px + kW * kH, std::uint16_t(1000)); };
    content.interval = [](int) { return std::uint32_t(16); };
    content.intervalOffset = kTrailerInterval;
    if (!qvtest::WriteTsq(path, content))
        return {};
    frames = int((IRF_TSQ_SIZE_LIMIT - 1022) / kStride);
    if (!qvtest::ExtendSparse(path, content, frames))
        return {};
    return path;
}

struct Fixture {
    Fixture() {
        qvtest::EnsureCameraData();
        path = MakeRecording(dir.Path(), frames);
        option.m_nAGCMode = 2;
        cam.Attach(&counter, "bench");
        cam.Connect(256, QString::fromStdString(path.string()));
        cam.Player().m_bLoop = 1;
    }
    ~Fixture() {
        cam.StreamStopThread();
        cam.Close();
        cam.Detach(&counter);
    }
    // Shows frame n (mode 7) and waits until it has been processed.
    void Show(int n, int mode) {
        const int before = counter.frames.load();
        if (mode == 7)
            cam.Player().m_nCurrFrame = n;
        option.m_nPlayMode = mode;
        cam.m_nStreamPeriod = 1000000;
        cam.m_wakeEvent.set();
        qvtest::WaitFor([&] { return counter.frames.load() > before; });
    }
    qvtest::TempDir dir{"player_seek_"};
    std::filesystem::path path;
    int frames = 0;
    _camera_option_info_ option;
    FrameCounter counter;
    CCameraDataInfo cam{FrameSource::Recording, 1000, &option};
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void BM_StepForward(benchmark::State& state) {
    Fixture& f = Shared();
    f.Show(1, 7);
    for (auto _ : state)
        f.Show(0, 5);
    state.counters["frames"] = f.frames;
}

void BM_SeekRandom(benchmark::State& state) {
    Fixture& f = Shared();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(1, f.frames);
    const bool backward = state.range(0) != 0;
    int at = backward ? f.frames : 1;
    f.Show(at, 7);
    for (auto _ : state) {
        int n = pick(rng);
        if (backward ? n >= at : n <= at)
            n = backward ? std::max(1, at - 1 - n % 50) : std::min(f.frames, at + 1 + n % 50);
        f.Show(n, 7);
        at = n;
        if (at <= 1 || at >= f.frames)
            at = backward ? f.frames : 1;
    }
}

} // namespace

BENCHMARK(BM_StepForward)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SeekRandom)->Arg(0)->Arg(1)->ArgNames({"backward"})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
