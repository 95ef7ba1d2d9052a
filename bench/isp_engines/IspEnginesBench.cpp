// One live frame through every image call of a camera screen, on both engines at two frame sizes.
// After the runs the OpenCL/CPU ratio of each size is printed.
#include "qv_isp_object/IspExports.h"

#include "ispkit/RoiParam.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// The calls of one engine as a table, so that FrameChain is written once for both. The types are
// taken from the CPU functions; an OpenCL function with a different signature does not compile in
// kCl.
struct Api {
    const char* name;
    decltype(&QISPCPUSDK_CreateObject) create;
    decltype(&QISPCPUSDK_DeleteObject) destroy;
    decltype(&QISPCPUSDK_SetROI) setRoi;
    decltype(&QISPCPUSDK_SetPalette) setPalette;
    decltype(&QISPCPUSDK_SetIsotherm) setIsotherm;
    decltype(&QISPCPUSDK_MirrorFlip) mirrorFlip;
    decltype(&QISPCPUSDK_Raw2Temp) raw2Temp;
    decltype(&QISPCPUSDK_TempCorr) tempCorr;
    decltype(&QISPCPUSDK_BoxBlur) boxBlur;
    decltype(&QISPCPUSDK_SharpeningFilter) sharpen;
    decltype(&QISPCPUSDK_GetROIStats) stats;
    decltype(&QISPCPUSDK_GetHistogram) histogram;
    decltype(&QISPCPUSDK_GetGreyImage) grey;
    decltype(&QISPCPUSDK_GetPalettedImage) paletted;
    decltype(&QISPCPUSDK_GetIsoImage) iso;
    decltype(&QISPCPUSDK_GetProfilePlot) profile;
    decltype(&QISPCPUSDK_GetROIMask) mask;
};

// The entries are matched to the fields of Api by position. Two functions of the same type could
// be swapped without an error from the compiler, so keep both tables in the order of the struct.
const Api kCpu{"CPU",
               QISPCPUSDK_CreateObject,
               QISPCPUSDK_DeleteObject,
               QISPCPUSDK_SetROI,
               QISPCPUSDK_SetPalette,
               QISPCPUSDK_SetIsotherm,
               QISPCPUSDK_MirrorFlip,
               QISPCPUSDK_Raw2Temp,
               QISPCPUSDK_TempCorr,
               QISPCPUSDK_BoxBlur,
               QISPCPUSDK_SharpeningFilter,
               QISPCPUSDK_GetROIStats,
               QISPCPUSDK_GetHistogram,
               QISPCPUSDK_GetGreyImage,
               QISPCPUSDK_GetPalettedImage,
               QISPCPUSDK_GetIsoImage,
               QISPCPUSDK_GetProfilePlot,
               QISPCPUSDK_GetROIMask};
// The names "CPU" and "OpenCL" become part of the run names, and RatioReporter::Finalize pairs the
// runs by exchanging one for the other.
const Api kCl{"OpenCL",
              QISPCLSDK_CreateObject,
              QISPCLSDK_DeleteObject,
              QISPCLSDK_SetROI,
              QISPCLSDK_SetPalette,
              QISPCLSDK_SetIsotherm,
              QISPCLSDK_MirrorFlip,
              QISPCLSDK_Raw2Temp,
              QISPCLSDK_TempCorr,
              QISPCLSDK_BoxBlur,
              QISPCLSDK_SharpeningFilter,
              QISPCLSDK_GetROIStats,
              QISPCLSDK_GetHistogram,
              QISPCLSDK_GetGreyImage,
              QISPCLSDK_GetPalettedImage,
              QISPCLSDK_GetIsoImage,
              QISPCLSDK_GetProfilePlot,
              QISPCLSDK_GetROIMask};

// Sets up one engine object, makes an artificial frame and times the chain of calls on it. Both
// engines get the same frame and settings, so their times can be compared.
void FrameChain(benchmark::State& state, const Api& api, int agcMode) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    const std::size_t n = static_cast<std::size_t>(w) * h;
    __qv_camera_isp_initial_configuration__ cfg;
    std::memset(&cfg, 0, sizeof cfg);
    // The engine is recognised by the address of its table, so api must refer to kCl itself and
    // not to a copy.
    cfg.engine_type = &api == &kCl ? 1 : 0;
    cfg.image.width = w;
    cfg.image.height = h;
    // Only the first range is filled in, and the mask has only its lowest bit set to match.
    cfg.ranges[0] = {-30.0f, 130.0f, 2000, 14000};
    cfg.range_mask = 1;
    __qv_camera_isp_sdk_error_code__ err = NONE;
    const std::uint64_t obj = api.create(&cfg, nullptr, &err);
    if (!obj) {
        // A run skipped here carries an error, which keeps it out of the ratios.
        state.SkipWithError("engine object not created");
        return;
    }
    // ROI 0 covers the whole frame and ROI 1 its middle: at 640 x 480 that is 320 x 240 pixels
    // from (160, 120).
    auto roi = qvtest::RoiParam(QV_ROI_RECTANGLE, 0, 0, w, h);
    api.setRoi(obj, &roi, 0);
    roi = qvtest::RoiParam(QV_ROI_RECTANGLE, w / 4, h / 4, w / 2, h / 2);
    api.setRoi(obj, &roi, 1);
    __qv_camera_isp_sdk_palette_config_param__ pal;
    std::memset(&pal, 0, sizeof pal);
    pal.palette_index = 2;
    pal.bits_per_pixel = 32;
    api.setPalette(obj, &pal);
    __qv_camera_isp_sdk_isotherm_config_param__ iso;
    std::memset(&iso, 0, sizeof iso);
    iso.enabled = 1;
    iso.mode = 1;
    iso.temp_low = 60.0f;
    iso.temp_high = 80.0f;
    iso.red = 255;
    api.setIsotherm(obj, &iso, 0);

    std::vector<std::uint16_t> frame(n), raw(n);
    // A repeating slope with values from 3000 to 11999, all inside the 2000 to 14000 of the range
    // above. At 640 x 480 the last pixel gets 3000 + 4473 + 2395 = 9868.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint16_t>(3000 + (x * 7 + y * 5) % 9000);
    // The edges need one entry more than the 256 bins requested below, and the two colour images
    // take four bytes per pixel to match the palette's 32 bits.
    std::vector<float> temp(n), profile(3200), table(257), edges(257);
    std::vector<std::uint8_t> grey(n), bitmap(4 * n), isoImage(4 * n);
    std::vector<std::uint32_t> mask(n);
    std::vector<int> bins(256);
    const __qv_camera_isp_sdk_thermal_correction_information__ corr{0.9f, 22.0f, 0.98f, 0.0f};
    const __qv_camera_isp_sdk_agc_config_param__ agc{agcMode, 0.0f, 100.0f, 0, 200, 1.0f};
    const __qv_camera_isp_sdk_histogram_config__ hreq{1, 256, 0.0f, 100.0f};
    const __qv_camera_isp_sdk_profile_plot_config__ preq{1, 0, 2};
    __qv_camera_isp_sdk_roi_statistics__ stats;
    int count = 0;

    const auto chain = [&] {
        // mirrorFlip gets raw as its only image buffer, so each pass starts again from an
        // untouched copy of the frame. The copy is part of the time on both engines.
        raw = frame;
        api.mirrorFlip(obj, raw.data(), 1, 0);
        // From here each call feeds on earlier ones: raw becomes temp, which is corrected, blurred
        // and sharpened in its own buffer before the statistics, histogram and grey image read it.
        // The grey image then gives the bitmap, and the bitmap the isotherm image, so the order
        // cannot change.
        api.raw2Temp(obj, temp.data(), raw.data(), 0);
        api.tempCorr(obj, temp.data(), &corr, 0);
        api.boxBlur(obj, temp.data(), 1);
        api.sharpen(obj, temp.data());
        api.stats(obj, &stats, temp.data(), 0);
        api.histogram(obj, bins.data(), edges.data(), temp.data(), &hreq);
        api.grey(obj, grey.data(), table.data(), temp.data(), &agc);
        api.paletted(obj, bitmap.data(), grey.data());
        api.iso(obj, isoImage.data(), bitmap.data(), temp.data(), grey.data());
        api.profile(obj, profile.data(), &count, temp.data(), &preq);
        api.mask(obj, mask.data());
    };
    // The first frame pays for compiling the kernels; it is not timed.
    chain();
    for (auto _ : state) {
        chain();
        benchmark::DoNotOptimize(stats);
        benchmark::ClobberMemory();
    }
    // One item is one frame, so the reported item rate is frames per second.
    state.SetItemsProcessed(state.iterations());
    api.destroy(obj);
}

// Remembers the time per frame of each run and prints the OpenCL/CPU ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Aggregates such as means are left out along with failed runs. When a run is repeated, the
    // last repetition replaces the earlier ones.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                m_times[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nOpenCL/CPU time per frame:\n");
        for (const auto& [name, cl] : m_times) {
            // "FrameChain/OpenCL/agc1/..." is looked up as "FrameChain/CPU/agc1/...", and the
            // printed label starts after "OpenCL/", at "agc1". A run without a CPU partner, as
            // after filtering, prints no ratio. 4 ms against 8 ms prints 0.50, so values below 1
            // mean OpenCL was faster.
            const auto at = name.find("OpenCL");
            if (at == std::string::npos)
                continue;
            std::string cpuName = name;
            cpuName.replace(at, 6, "CPU");
            const auto cpu = m_times.find(cpuName);
            if (cpu != m_times.end() && cpu->second > 0)
                std::printf("  %-40s %6.2f\n", name.substr(at + 7).c_str(), cl / cpu->second);
        }
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    const __qv_camera_isp_cl_context_configuration__ key{0, 0};
    // A failure here does not end the program, and the CPU runs still take place.
    if (QISPCLSDK_InitOpenCLContext(&key) != SUCCESS)
        std::fprintf(stderr, "No OpenCL CPU platform: the OpenCL runs are skipped.\n");
    for (const Api* api : {&kCpu, &kCl})
        for (int mode : {0, 1, 2}) {
            const std::string name = std::string("FrameChain/") + api->name + "/agc" + std::to_string(mode);
            // The lambda is called later, from RunSpecifiedBenchmarks, so it copies the pointer
            // and the mode instead of referring to the loop variables. The tables it points to
            // live as long as the program.
            benchmark::RegisterBenchmark(name.c_str(), [api, mode](benchmark::State& s) { FrameChain(s, *api, mode); })
                ->Args({640, 480})
                ->Args({1024, 768})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The context is released only after the runs, each of which has deleted its own engine object
    // by then.
    QISPCLSDK_DestroyOpenCLContext(&key);
    return 0;
}
