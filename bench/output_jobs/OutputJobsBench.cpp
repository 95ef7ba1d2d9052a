// Output jobs at 1024 x 768: the stream thread's work for one due frame (naming and copying into a
// snapshot) as a share of a 60 frames/s period, and the temperature CSV writer against one fwrite of
// the same bytes.
#include "model/output/OutputListManager.h"
#include "mireluxkit/OutputTestKit.h"

#include "common/ThreadPoolEx.h"
#include "framework/freespace/FreeSpaceWatch.h"
#include "qttestkit/QtBenchMain.h"
#include "testkit/TempDir.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Source, snapshot and copy length are all built from these two, so they must stay in step: 1024 x
// 768 gives 786432 temperatures a frame.
constexpr int kW = 1024, kH = 768;
constexpr double kFramePeriod = 1.0 / 60.0;

// Each call of Tick returns one more than the last, starting at 1, so no two readings share a tick
// however fast the loop runs. Now still gives the real local time.
class BenchClock : public IOutputClock {
public:
    std::uint32_t Tick() override { return ++m_tick; }
    platform::LocalTime Now() override { return platform::LocalNow(); }

private:
    std::uint32_t m_tick = 0;
};

void BM_StartOutputWorkDueFrame(benchmark::State& state) {
    qvtest::TempDir dir;
    outputtest::FakeSource source(kW, kH);
    // Writes fail at once here, so the job's thread hands its snapshots straight back and every
    // frame is due and copied.
    source.settings.m_strOutputPath = QString::fromStdString((dir.Path() / "missing" / "folder").string());
    source.settings.m_nCSVInterval = 0;
    CFreeSpaceWatch::Hooks hooks;
    // Every path is reported to have 2^40 bytes (1 TiB) free, so the fill of the real disk cannot
    // change the result. The cast comes before the shift because shifting a plain int by 40 would
    // be undefined.
    hooks.freeBytes = [](const QString&) -> std::optional<std::uint64_t> { return std::uint64_t(1) << 40; };
    CFreeSpaceWatch watch(hooks);
    watch.AddWatchDrive(CFreeSpaceWatch::DriveRootOf(source.settings.m_strOutputPath));
    watch.GetFreeSpaceofDrive();
    BenchClock clock;
    CThreadPoolEx pool(50);
    COutputListManager manager(0, FrameSource::Camera);
    COutputListManager::Services services;
    // The services are plain pointers to locals of this function. All three are declared before
    // the manager, so they are destroyed after it.
    services.clock = &clock;
    services.watch = &watch;
    services.pool = &pool;
    manager.Initialize(QStringLiteral("192.168.0.20"), QString(), 0, nullptr, &source, services);
    if (!manager.AddOutput(new _output_data_info_(0, kRecordCSV, kW, kH, -1, -1))) {
        state.SkipWithError("no output thread");
        return;
    }
    // One call outside the timed span keeps whatever only the first call has to do out of the
    // average.
    manager.StartOutputWork();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        manager.StartOutputWork();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Mean seconds a call divided by the period: a mean of 0.5 ms against 16.67 ms gives 0.03,
    // that is 3 % of the frame's time.
    state.counters["share_of_60fps_period"] = seconds / double(state.iterations()) / kFramePeriod;
    manager.Close();
}
BENCHMARK(BM_StartOutputWorkDueFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Both spans are timed by hand, because the removals and the reading back also run inside the loop
// and count in the benchmark's own time. Only the counters compare the two writers.
void BM_TemperatureCsvAgainstOneFwrite(benchmark::State& state) {
    qvtest::TempDir dir;
    outputtest::FakeSource source(kW, kH);
    source.SetBase(-12.345f);
    _output_frame_view_ frame;
    source.GetFrame(frame);
    _output_frame_info_ snapshot(kW, kH);
    // The view only points at the temperatures, so they are copied into the snapshot's own buffer,
    // which must hold kW * kH values.
    std::copy(frame.m_pTemp, frame.m_pTemp + std::size_t(kW) * kH, snapshot.m_temp.begin());
    const std::filesystem::path csv = dir.Path() / "frame.csv", raw = dir.Path() / "bytes.csv";
    double csvSeconds = 0, fwriteSeconds = 0;
    for (auto _ : state) {
        std::filesystem::remove(csv);
        QString path = QString::fromStdString(csv.string());
        auto start = std::chrono::steady_clock::now();
        const bool ok = COutputListManager::OutputFrameCSV(path, snapshot);
        csvSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok) {
            state.SkipWithError("CSV not written");
            return;
        }
        // Read between the two spans, so neither pays for it, and the fwrite gets exactly the
        // bytes the CSV writer produced this round.
        const std::string bytes = outputtest::ReadFile(csv);
        // A new file, as the CSV writer makes one: replacing the last one would add its truncation.
        std::filesystem::remove(raw);
        start = std::chrono::steady_clock::now();
        std::FILE* f = std::fopen(raw.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing belongs to the span, as fclose hands over what stdio still buffers.
        std::fclose(f);
        fwriteSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["csv_ms"] = csvSeconds * 1000 / double(state.iterations());
    state.counters["fwrite_ms"] = fwriteSeconds * 1000 / double(state.iterations());
    // Both sums cover the same iterations, so their count cancels out: 60 ms against 2 ms a file
    // gives 30.
    state.counters["ratio"] = csvSeconds / fwriteSeconds;
}
BENCHMARK(BM_TemperatureCsvAgainstOneFwrite)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return qvtest::RunQtBenchmarks<QGuiApplication>(argc, argv);
}
