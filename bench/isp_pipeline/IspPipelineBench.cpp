// The image-processing chain a live screen runs on every frame, timed step by step in ns per pixel,
// each step beside a memcpy that moves as many bytes as the step reads and writes (the memory floor).
#include "qv_isp/QvIsp.h"

#include "ispkit/RoiParam.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// One row of g_steps, found by its StepId. The name doubles as the benchmark counter's key and the
// table's label.
struct Step {
    const char* name;
    double bytesPerPixel; // bytes the step must read and write, per pixel of the frame
    bool inChain;         // part of the frame's chain (one AGC mode is)
};

// The values index g_steps, stepNs and floorNs, and kStepCount sizes all three. A new step needs
// its table row at the same position, or its times would be printed under another step's name.
enum StepId {
    kMirror,
    kRaw2Temp,
    kTempCorr,
    kBoxBlur,
    kSharpen,
    kStats,
    kHistogram,
    kGrey0,
    kGrey1,
    kGrey2,
    kPaletted,
    kIso,
    kProfile,
    kStepCount
};

// The bytes follow from the buffers: Raw2Temp reads a 2-byte count and writes a 4-byte float, so
// 6; GetIsoImage reads 4 paletted, 4 temperature and 1 grey and writes 4, so 13. GetROIStats
// starts at 0 because its bytes depend on the ROIs' areas, which BM_Chain measures for each frame
// size.
Step g_steps[kStepCount] = {
    {"MirrorFlip", 4, true},
    {"Raw2Temp", 6, true},
    {"TempCorr", 8, true},
    {"BoxBlur", 8, true},
    {"SharpeningFilter", 8, true},
    {"GetROIStats x20", 0, true},
    {"GetHistogram", 4, true},
    {"GetGreyImage mode 0", 5, true},
    {"GetGreyImage mode 1", 5, false},
    {"GetGreyImage mode 2", 5, false},
    {"GetPalettedImage 32", 5, true},
    {"GetIsoImage", 13, true},
    {"GetProfilePlot", 4, true},
};

// Best figures for one frame size, in ns per pixel. While frames is 0 the zeros in the arrays are
// no measurements and must not enter a minimum.
struct SizeResult {
    double stepNs[kStepCount] = {};
    double floorNs[kStepCount] = {};
    double frames = 0;
    double statsBytesPerPixel = 0;
};
// Keyed by "WxH" and kept between calls of BM_Chain, so repetitions can be merged. The keys sort
// as text, which prints 1024x768 ahead of 384x288.
std::map<std::string, SizeResult> g_results;

// Slot 0 covers the frame; the others are the mix a user draws: boxes, ellipses, polygons, lines, spots.
std::vector<__qv_camera_isp_sdk_roi_config_param__> RoiSet(int w, int h) {
    std::vector<__qv_camera_isp_sdk_roi_config_param__> rois;
    rois.push_back(qvtest::RoiParam(QV_ROI_RECTANGLE, 0, 0, w, h));
    // The multipliers scatter the corners over the frame's top left quarter: at 384 x 288, i = 7
    // gives bx = 259 % 192 = 67 and by = 161 % 144 = 17. At that size bx + bw stays below 191 +
    // 122 and by + bh below 143 + 87, so the shapes lie inside the frame.
    for (int i = 1; i < 20; ++i) {
        const int bx = (i * 37) % (w / 2);
        const int by = (i * 23) % (h / 2);
        const int bw = w / 6 + i * 3;
        const int bh = h / 6 + i * 2;
        switch (i % 5) {
        case 0: rois.push_back(qvtest::RoiParam(QV_ROI_RECTANGLE, bx, by, bw, bh)); break;
        case 1: rois.push_back(qvtest::RoiParam(QV_ROI_ELLIPSE, bx, by, bw, bh)); break;
        case 2: {
            auto p = qvtest::RoiParam(QV_ROI_POLYGON, 0, 0, 0, 0);
            p.point_count = 5;
            const int xs[5] = {bx, bx + bw, bx + bw - bw / 4, bx + bw / 3, bx + bw / 8};
            const int ys[5] = {by, by + bh / 5, by + bh, by + bh - bh / 6, by + bh / 2};
            for (int k = 0; k < 5; ++k)
                p.points[k] = {xs[k], ys[k]};
            rois.push_back(p);
            break;
        }
        case 3: {
            auto l = qvtest::RoiParam(QV_ROI_LINE, 0, 0, 0, 0);
            l.point_count = 3;
            l.points[0] = {bx, by};
            l.points[1] = {bx + bw, by + bh / 3};
            l.points[2] = {bx + bw / 2, by + bh};
            rois.push_back(l);
            break;
        }
        // Reached for i = 4, 9, 14 and 19, which alternate between a single point and a 3 x 3 one.
        // The added 1 keeps them off row 0 and column 0.
        default: rois.push_back(qvtest::RoiParam(i % 2 ? QV_ROI_POINT3X3 : QV_ROI_POINT, bx + 1, by + 1, 0, 0)); break;
        }
    }
    return rois;
}

// A warm scene: a slow gradient, a hot spot and sensor noise, in raw counts of range 0.
std::vector<std::uint16_t> Scene(int w, int h) {
    std::vector<std::uint16_t> raw(static_cast<std::size_t>(w) * h);
    // The fixed seed gives each run at one size the same noise, so timings compare like with like.
    std::mt19937 rng(7);
    std::normal_distribution<float> noise(0.0f, 6.0f);
    const int spotX = w / 3, spotY = h / 2; // the warm spot's pixel
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Distances are fractions of the frame's size, so the spot covers the same share of
            // the picture at each resolution.
            const float dx = static_cast<float>(x - spotX) / static_cast<float>(w);
            const float dy = static_cast<float>(y - spotY) / static_cast<float>(h);
            // At the spot's centre this gives about 5600 + 200 + 150 + 1500 = 7450 counts, well
            // inside the 2000 to 14000 set for range 0. The clamp below comes before the cast
            // because converting a float outside the 16-bit range is undefined.
            const float v = 5600.0f + 600.0f * x / w + 300.0f * y / h +
                            1500.0f * std::exp(-40.0f * (dx * dx + dy * dy)) + noise(rng);
            raw[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint16_t>(std::clamp(v, 0.0f, 65535.0f));
        }
    return raw;
}

// The library calls this several times for one size, for trial runs and repetitions. Each call
// builds its own object and buffers; what outlasts it is the entry in g_results and the ROI byte
// figure in g_steps.
void BM_Chain(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    const std::size_t n = static_cast<std::size_t>(w) * h;

    __qv_camera_isp_initial_configuration__ cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.image.width = w;
    cfg.image.height = h;
    cfg.ranges[0] = {-30.0f, 130.0f, 2000, 14000};
    cfg.range_mask = 1;
    __qv_camera_isp_sdk_error_code__ code = NONE;
    void* isp = QISPSDK_CreateObject(&cfg, &code);
    // Nothing has been entered in g_results yet, so a failed creation leaves no empty table
    // behind.
    if (!isp) {
        state.SkipWithError("CreateObject failed");
        return;
    }
    const auto rois = RoiSet(w, h);
    for (int i = 0; i < 20; ++i)
        QISPSDK_SetROI(isp, &rois[i], i);
    __qv_camera_isp_sdk_palette_config_param__ palette;
    std::memset(&palette, 0, sizeof palette);
    palette.palette_index = 3;
    palette.bits_per_pixel = 32;
    QISPSDK_SetPalette(isp, &palette);
    __qv_camera_isp_sdk_isotherm_config_param__ iso;
    std::memset(&iso, 0, sizeof iso);
    iso = {1, 1, 33.0f, 36.0f, 0, 0, 255, 0, 0, {}};
    QISPSDK_SetIsotherm(isp, &iso, 0);
    iso = {1, 0, 0.0f, 0.0f, 240, 255, 0, 255, 0, {}};
    QISPSDK_SetIsotherm(isp, &iso, 1);

    const __qv_camera_isp_sdk_thermal_correction_information__ corr{0.92f, 23.5f, 0.97f, 0.3f};
    // One entry per AGC mode. The fifth field grows with the frame in modes 1 and 2: n / 128 is
    // 864 at 384 x 288 and 6144 at 1024 x 768.
    const __qv_camera_isp_sdk_agc_config_param__ agc[3] = {
        {0, 15.0f, 45.0f, 0, 0, 0.0f},
        {1, 15.0f, 45.0f, 0, static_cast<int>(n / 128), 0.0f},
        {2, 15.0f, 45.0f, 0, static_cast<int>(n / 128), 1.5f},
    };
    const __qv_camera_isp_sdk_histogram_config__ hist{0, 256, 15.0f, 45.0f};
    const __qv_camera_isp_sdk_profile_plot_config__ profile{0, 0, 2};

    const std::vector<std::uint16_t> scene = Scene(w, h);
    std::vector<std::uint16_t> raw(n);
    // 256 bins have 257 edges, hence the odd length.
    std::vector<float> temp(n), greyTable(257), edges(257), values(std::max(w, h) + 3200);
    std::vector<std::uint8_t> grey(n), paletted(4 * n), isoImage(4 * n);
    std::vector<int> bins(256);
    int count = 0;
    __qv_camera_isp_sdk_roi_statistics__ stats[20];

    double roiPixels = 0;
    // An untimed pass that learns how many pixels each ROI covers. It has to precede the frame
    // loop, because timed() sizes the memcpy for GetROIStats from the result.
    for (int i = 0; i < 20; ++i) {
        QISPSDK_Raw2Temp(isp, temp.data(), scene.data(), 0);
        QISPSDK_GetROIStats(isp, &stats[i], temp.data(), i);
        roiPixels += stats[i].pixel_count;
    }
    SizeResult& result = g_results[std::to_string(w) + "x" + std::to_string(h)];
    // Each ROI pixel is one 4-byte float read, and overlapping ROIs count again. ROIs that add up
    // to 1.5 frames give 6 bytes per pixel.
    result.statsBytesPerPixel = 4.0 * roiPixels / static_cast<double>(n);
    g_steps[kStats].bytesPerPixel = result.statsBytesPerPixel;

    // timed() copies half of a step's bytes, 6.5 per pixel for GetIsoImage. Sixteen per pixel
    // leave room for a step of 32 bytes per pixel, which for GetROIStats would be ROIs of eight
    // whole frames.
    std::vector<std::uint8_t> floorSrc(16 * n), floorDst(16 * n);
    double stepNs[kStepCount] = {};
    double floorNs[kStepCount] = {};
    // Adds the step's time to stepNs and, straight afterwards, the time of its memcpy to floorNs,
    // so both meet similar machine conditions. At 6 bytes per pixel and 110592 pixels it copies
    // 331776 bytes, each read once and written once.
    auto timed = [&](StepId id, auto&& work) {
        const auto t0 = Clock::now();
        work();
        stepNs[id] += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        // The floor: one memcpy that reads and writes as many bytes as the step does.
        const std::size_t bytes = static_cast<std::size_t>(g_steps[id].bytesPerPixel / 2.0 * static_cast<double>(n));
        const auto f0 = Clock::now();
        std::memcpy(floorDst.data(), floorSrc.data(), bytes);
        // Without this the compiler could drop the copy, as nothing reads floorDst.
        benchmark::DoNotOptimize(floorDst.data());
        floorNs[id] += std::chrono::duration<double, std::nano>(Clock::now() - f0).count();
    };

    std::int64_t frames = 0;
    for (auto _ : state) {
        // MirrorFlip works in place on raw, so each frame starts from a fresh copy; otherwise it
        // would flip the previous frame's result. The copy stands outside timed() and counts for
        // no step.
        std::memcpy(raw.data(), scene.data(), n * sizeof(std::uint16_t));
        timed(kMirror, [&] { QISPSDK_MirrorFlip(isp, raw.data(), 1, 0); });
        timed(kRaw2Temp, [&] { QISPSDK_Raw2Temp(isp, temp.data(), raw.data(), 0); });
        // This step and the next two are given temp alone and work in place, so the statistics,
        // histogram and grey images after them see the corrected and filtered temperatures.
        timed(kTempCorr, [&] { QISPSDK_TempCorr(isp, temp.data(), &corr, 0); });
        timed(kBoxBlur, [&] { QISPSDK_BoxBlur(isp, temp.data(), 1); });
        timed(kSharpen, [&] { QISPSDK_SharpeningFilter(isp, temp.data()); });
        timed(kStats, [&] {
            for (int i = 0; i < 20; ++i)
                QISPSDK_GetROIStats(isp, &stats[i], temp.data(), i);
        });
        timed(kHistogram, [&] { QISPSDK_GetHistogram(isp, bins.data(), edges.data(), temp.data(), &hist); });
        // The three modes share one grey buffer. Mode 0 runs last so that its image is the one the
        // palette and isotherm steps read, matching the mode that is counted in the chain.
        timed(kGrey1, [&] { QISPSDK_GetGreyImage(isp, grey.data(), greyTable.data(), temp.data(), &agc[1]); });
        timed(kGrey2, [&] { QISPSDK_GetGreyImage(isp, grey.data(), greyTable.data(), temp.data(), &agc[2]); });
        timed(kGrey0, [&] { QISPSDK_GetGreyImage(isp, grey.data(), greyTable.data(), temp.data(), &agc[0]); });
        timed(kPaletted, [&] { QISPSDK_GetPalettedImage(isp, paletted.data(), grey.data()); });
        timed(kIso, [&] { QISPSDK_GetIsoImage(isp, isoImage.data(), paletted.data(), temp.data(), grey.data()); });
        timed(kProfile, [&] { QISPSDK_GetProfilePlot(isp, values.data(), &count, temp.data(), &profile); });
        benchmark::DoNotOptimize(isoImage.data());
        benchmark::DoNotOptimize(stats);
        ++frames;
    }
    QISPSDK_DeleteObject(isp);

    // The machine may be shared: across repetitions each figure keeps its best, the one least disturbed.
    const bool first = result.frames == 0;
    double chain = 0, chainFloor = 0;
    for (int s = 0; s < kStepCount; ++s) {
        // Total ns over frames and pixels: 10 frames of 110592 pixels in 1105920 ns make 1.0.
        const double ns = stepNs[s] / static_cast<double>(frames) / static_cast<double>(n);
        const double fl = floorNs[s] / static_cast<double>(frames) / static_cast<double>(n);
        state.counters[g_steps[s].name] = ns;
        // Each step keeps its own minimum, so the summary's chain may combine steps from different
        // repetitions and come out lower than the chain counter of any single one.
        result.stepNs[s] = first ? ns : std::min(result.stepNs[s], ns);
        result.floorNs[s] = first ? fl : std::min(result.floorNs[s], fl);
        if (g_steps[s].inChain) {
            chain += ns;
            chainFloor += fl;
        }
    }
    state.counters["chain ns/px"] = chain;
    state.counters["floor ns/px"] = chainFloor;
    result.frames += static_cast<double>(frames);
}

BENCHMARK(BM_Chain)
    ->Args({384, 288})
    ->Args({640, 480})
    ->Args({1024, 768})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

void PrintSummary() {
    for (const auto& [size, r] : g_results) {
        std::printf("\n%s  (ns per pixel, best of the repetitions; floor = memcpy of the same bytes; %g frames)\n",
                    size.c_str(), r.frames);
        std::printf("  %-22s %8s %8s %8s %7s\n", "step", "B/px", "ns/px", "floor", "x floor");
        double chain = 0, floor = 0;
        for (int s = 0; s < kStepCount; ++s) {
            // g_steps holds the ROI bytes of whichever size ran last, so that row takes the figure
            // stored with its own size.
            const double bytes = s == kStats ? r.statsBytesPerPixel : g_steps[s].bytesPerPixel;
            std::printf("  %-22s %8.2f %8.3f %8.3f %7.1f%s\n", g_steps[s].name, bytes, r.stepNs[s], r.floorNs[s],
                        r.stepNs[s] / r.floorNs[s], g_steps[s].inChain ? "" : "  (not in chain)");
            if (g_steps[s].inChain) {
                chain += r.stepNs[s];
                floor += r.floorNs[s];
            }
        }
        std::printf("  %-22s %8s %8.3f %8.3f %7.1f\n", "chain (AGC mode 0)", "", chain, floor, chain / floor);
        // The same chain with the grey image in the other AGC modes, against the same floor.
        const double chainMode1 = chain - r.stepNs[kGrey0] + r.stepNs[kGrey1];
        const double chainMode2 = chain - r.stepNs[kGrey0] + r.stepNs[kGrey2];
        const double floorMode1 = floor - r.floorNs[kGrey0] + r.floorNs[kGrey1];
        const double floorMode2 = floor - r.floorNs[kGrey0] + r.floorNs[kGrey2];
        std::printf("  %-22s %8s %8.3f %8.3f %7.1f\n", "chain (AGC mode 1)", "", chainMode1, floorMode1,
                    chainMode1 / floorMode1);
        std::printf("  %-22s %8s %8.3f %8.3f %7.1f\n", "chain (AGC mode 2)", "", chainMode2, floorMode2,
                    chainMode2 / floorMode2);
        if (size == "1024x768") {
            // Four cameras at 60 frames/s: 240 frames a second, so a core's share is frame ms x 240 / 1000.
            const double pixels = 1024.0 * 768.0;
            // ns per second over 1e9 is the share of a core, so 1e7 gives percent. A chain of 5 ns
            // per pixel takes 5 x 786432 = 3.93 ms a frame, and 240 of those fill 94% of a core.
            std::printf("  four cameras at 60 frames/s use %.0f%% of one core in AGC mode 0, %.0f%% in mode 1, "
                        "%.0f%% in mode 2 (one frame %.2f, %.2f, %.2f ms)\n",
                        chain * pixels * 240.0 / 1e7, chainMode1 * pixels * 240.0 / 1e7,
                        chainMode2 * pixels * 240.0 / 1e7, chain * pixels / 1e6, chainMode1 * pixels / 1e6,
                        chainMode2 * pixels / 1e6);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows, so whatever is left is a mistyped
    // argument and ends the run before any measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the runs, since they fill g_results. Sizes that a filter left out have no entry
    // and print no table.
    PrintSummary();
    return 0;
}
