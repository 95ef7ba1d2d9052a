// A player's jump to a random frame of a 600 MiB recording, forward and backward, against a step
// to the next frame: frames are found by their offset, so a jump costs what a step costs.
#include "camdata/CameraDataInfo.h"
#include "camdata/ImageDataInfo.h"
#include "camdata/option/CameraOptionInfo.h"
#include "camsim/CamSim.h"
#include "common/Observer.h"
#include "qv_link/QvLinkTsq.h"
#include "testkit/CameraData.h"
#include "testkit/TempDir.h"
#include "testkit/WaitFor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <random>
#include <unistd.h>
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

// A recording of about 600 MiB: two frames from qv_link's writer, then every further frame's head
// written at its offset into a sparse file (the pixels read as zeros).
std::filesystem::path MakeRecording(const std::filesystem::path& dir, int& frames) {
    camsim::Simulator sim(camsim::Options{});
    const auto info = sim.InfoBlock();
    IRF_IR_FILE_HEADER_T header{};
    header.modelCode = 0x21;
    header.width = kW;
    header.height = kH;
    header.emissivity = 0.95f;
    header.transmission = 1.0f;
    IRF_IR_DATA_HEADER_T data{};
    std::memcpy(&data.cameraInfo, info.data(), sizeof(data.cameraInfo));
    const auto path = dir / "big.tsq";
    std::string p = path.string();
    void* file = nullptr;
    QVSDK_CreateTSQ(&file, p.data(), &header, &data);
    std::vector<std::uint16_t> px(std::size_t(kW) * (kH + 2), 1000);
    const std::uint32_t interval = 16;
    std::memcpy(reinterpret_cast<std::uint8_t*>(px.data() + kW * kH) + kTrailerInterval, &interval, 4);
    std::uint32_t counter = 0;
    QVSDK_Write(file, px.data(), kW * kH, 0, &counter, 0x21);
    IRF_IR_CAM_DATA_T cam{};
    QVSDK_CloseTSQ(&file, &cam);
    frames = int((IRF_TSQ_SIZE_LIMIT - 1022) / kStride);
    const int fd = ::open(p.c_str(), O_WRONLY);
    std::uint8_t head[8];
    const std::uint32_t marker = IRF_FRAME_MARKER, value = 33;
    std::memcpy(head, &marker, 4);
    std::memcpy(head + 4, &value, 4);
    for (int f = 1; f < frames; ++f)
        (void)::pwrite(fd, head, 8, off_t(1022 + long(f) * kStride));
    (void)::ftruncate(fd, off_t(1022 + long(frames) * kStride));
    ::close(fd);
    return path;
}

struct Fixture {
    Fixture() {
        qvtest::EnsureCameraData();
        path = MakeRecording(dir.Path(), frames);
        option.m_nAGCMode = 2;
        cam.Attach(&counter, "bench");
        cam.Connect(256, QString::fromStdString(path.string()));
        cam.m_bLoop = 1;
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
            cam.m_nCurrFrame = n;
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
    CCameraDataInfo cam{1000, &option};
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
