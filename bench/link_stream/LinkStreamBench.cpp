// Frames per second and megabytes per second that qv_link receives from simulated 1024 x 768 cameras on
// loopback, one receiving thread per camera as the main program runs them.
#include "camsim/CamSim.h"

#include "qv_link/QvLink.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kPixels = 1024 * 769;

void BM_ReceiveFrames1024x768(benchmark::State& state) {
    camsim::Options o;
    o.address = "127.0.0." + std::to_string(2 + state.thread_index());
    o.port = 0;
    o.model = 0x21;
    o.resolution = 0x22;
    o.fps = 100000; // as fast as the connection takes them
    o.prerender = 8;
    camsim::Simulator sim(o);
    std::string error;
    if (!sim.Start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::uint16_t> frame(kPixels), staging(IRF_STAGING_SIZE / 2);
    IRF_IR_CAM_DATA_T rec;
    std::memset(&rec, 0, sizeof rec);
    rec.pFrame = frame.data();
    rec.frameCapacity = kPixels;
    rec.pStaging = reinterpret_cast<std::uint8_t*>(staging.data());
    rec.smoothingMode = static_cast<std::int32_t>(state.range(0));
    void* sock = nullptr;
    void* timer = nullptr;
    if (QVSDK_Connect2(&sock, &timer, o.address.c_str(), sim.Port(), &rec) != IRF_OK) {
        state.SkipWithError("connect failed");
        return;
    }
    QVSDK_SendCommand(sock, &timer, _IRF_STREAM_ON);
    for (auto _ : state) {
        const IRF_RESULT_T r = QVSDK_GetIRImages(sock, &timer, &rec);
        if (r != IRF_OK) {
            state.SkipWithError("frame receive failed");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kPixels * 2);
    QVSDK_Disconnect(&sock, &timer);
    sim.Stop();
}

// Argument: smoothing mode (0 none, 1 mean, 3 3 x 3 median). Threads: cameras.
BENCHMARK(BM_ReceiveFrames1024x768)->Arg(0)->Arg(1)->Arg(3)->Threads(1)->Threads(4)->UseRealTime()->MinTime(3.0);

} // namespace

BENCHMARK_MAIN();
