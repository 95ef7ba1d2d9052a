// Four simulated cameras on loopback, each with its camera data object: frames sent, received and processed,
// and process CPU time per processed frame over a fixed run.
#include "model/camdata/CameraDataInfo.h"

#include "camsim/CamSim.h"
#include "common/Observer.h"
#include "framework/camoption/CameraOptionInfo.h"
#include "testkit/CameraData.h"
#include "testkit/FrameCounter.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

namespace {

using qvtest::FrameCounter;
using qvtest::ProcessCpuSeconds;

// One simulator and the camera object connected to it. The member order matters: cam is built
// last, when option already exists, and is destroyed first, while the option and counter it was
// given are still alive.
struct Camera {
    explicit Camera(int idx, std::uint8_t resolution, double fps)
        : sim([&] {
              camsim::Options o;
              o.address = "127.0.0.1";
              o.port = 0;
              o.resolution = resolution;
              o.fps = fps;
              o.prerender = 8; // the scene's rendering is not what is measured
              return o;
          }()),
          cam(FrameSource::Camera, idx, &option) {
        std::string error;
        sim.Start(error);
        // The options ask for port 0, so the port to connect to is read only after the start.
        cam.SetConnectPort(sim.Port());
        cam.Attach(&counter, "bench");
    }
    // The camera side is shut down first and its observer removed, and only then does the
    // simulator go away.
    ~Camera() {
        cam.StreamStopThread();
        cam.Close();
        cam.Detach(&counter);
        sim.Stop();
    }
    camsim::Simulator sim;
    _camera_option_info_ option;
    FrameCounter counter;
    CCameraDataInfo cam;
};

void FourCameras(benchmark::State& state) {
    if (!qvtest::EnsureCameraData())
        std::abort();
    const auto resolution = static_cast<std::uint8_t>(state.range(0));
    const double fps = double(state.range(1));
    const auto seconds = std::chrono::seconds(state.range(2));
    for (auto _ : state) {
        // Each Camera has its own allocation because cam holds addresses of its sibling members,
        // which must not move when the vector grows. An early return destroys the cameras made so
        // far.
        std::vector<std::unique_ptr<Camera>> cams;
        for (int i = 0; i < 4; ++i) {
            cams.push_back(std::make_unique<Camera>(i, resolution, fps));
            if (cams.back()->cam.Connect(256, "127.0.0.1", 15001) != 1) {
                state.SkipWithError("connect failed");
                return;
            }
        }
        // The first cameras already stream while the later ones connect; subtracting these
        // starting counts leaves those frames out.
        int sent0 = 0, done0 = 0;
        for (auto& c : cams) {
            sent0 += c->sim.FramesSent();
            done0 += c->counter.frames.load();
        }
        const double cpu0 = ProcessCpuSeconds();
        std::this_thread::sleep_for(seconds);
        const double cpu = ProcessCpuSeconds() - cpu0;
        int sent = 0, done = 0;
        for (auto& c : cams) {
            sent += c->sim.FramesSent();
            done += c->counter.frames.load();
        }
        // For example, 2,400 frames sent and 2,280 processed in 20 s give a ratio of 0.95; with
        // 11.4 s of CPU time that is 5 ms per frame and 0.57 cores. The CPU time is the whole
        // process's, simulators included.
        sent -= sent0;
        done -= done0;
        state.counters["frames_sent"] = sent;
        state.counters["frames_processed"] = done;
        state.counters["processed_ratio"] = sent ? double(done) / sent : 0.0;
        state.counters["cpu_ms_per_frame"] = done ? cpu * 1000.0 / done : 0.0;
        state.counters["cpu_cores_used"] = cpu / double(state.range(2));
    }
}

} // namespace

// The arguments are resolution code, frames per second and seconds to run. One iteration already
// sleeps for the full run, so the library must not repeat it to reach its own minimum time.
BENCHMARK(FourCameras)
    ->Args({0x21, 30, 20})
    ->Args({0x22, 60, 20})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK_MAIN();
