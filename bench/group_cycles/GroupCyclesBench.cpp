// A long day: a group of four live screens on four simulated cameras (640 x 480, 30 frames/s) on
// loopback opened, shown, painted and closed again, ten times. Reports, after each close, the bytes
// the program holds allocated (live) and its resident size; the live bytes after the tenth close
// must stay within 10 % of those after the first.
#include "livekit/LiveRig.h"
#include "platform/sys/LargeBlocks.h"
#include "qttestkit/QtBenchMain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr int kScreens = 4;

double LiveMiB() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_GroupOpenCloseCycles(benchmark::State& state) {
    std::vector<std::unique_ptr<camsim::Simulator>> sims;
    std::vector<std::uint16_t> ports;
    for (int i = 0; i < kScreens; ++i) {
        camsim::Options o;
        o.prerender = 4;
        sims.push_back(qvtest::StartSim(0, o));
        if (!sims.back()) {
            state.SkipWithError("a simulated camera did not start");
            return;
        }
        ports.push_back(sims.back()->Port());
    }
    qvtest::LiveRig rig(ports);
    std::vector<double> live, resident;
    for (auto _ : state) {
        rig.Open();
        for (int i = 0; i < kScreens; ++i) {
            if (!rig.WaitPicture(i)) {
                state.SkipWithError("a screen did not stream");
                return;
            }
            rig.Screen(i)->repaint();
        }
        // A few seconds of streaming and painting, as a user watches.
        qvtest::PumpUntil(
            [&] {
                for (int i = 0; i < kScreens; ++i)
                    rig.Screen(i)->repaint();
                return false;
            },
            2s);
        if (!rig.Close(60s)) {
            state.SkipWithError("the group did not close");
            return;
        }
        qvtest::PumpUntil([] { return false; }, 100ms, qvtest::DeferredDeletes::Run);
        live.push_back(LiveMiB());
        resident.push_back(ResidentMiB());
        std::fprintf(stderr, "cycle %zu: live %.1f MiB, resident %.1f MiB\n", live.size(), live.back(),
                     resident.back());
    }
    if (live.empty())
        return;
    state.counters["live_first_MiB"] = live.front();
    state.counters["live_last_MiB"] = live.back();
    state.counters["resident_first_MiB"] = resident.front();
    state.counters["resident_last_MiB"] = resident.back();
    if (live.back() > live.front() * 1.10)
        state.SkipWithError("live memory grew by more than 10 % over the cycles");
    for (auto& sim : sims)
        sim->Stop();
}
BENCHMARK(BM_GroupOpenCloseCycles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char** argv) {
    // The allocator as the program sets it up.
    platform::GiveLargeBlocksTheirOwnPages();
    return qvtest::RunQtBenchmarks<QApplication>(argc, argv);
}
