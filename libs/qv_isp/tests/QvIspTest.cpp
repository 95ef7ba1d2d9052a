// The wrapper's refusals and its forwarding to the CPU engine, seen through its exports.
#include "qv_isp/QvIsp.h"
#include "testkit/ExeDir.h"
#include "testkit/Symbols.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The test program defines the engine's create call itself, so the wrapper's call lands here first;
// it counts and passes on to the engine library.
namespace {
// Counts creations across the whole test program and is not reset between tests, so each test
// saves the value first and checks the difference.
std::atomic<int> g_engineCreateCalls{0};
}

// Works by symbol interposition: a definition in the executable comes before the one in a shared
// library when the dynamic linker resolves the wrapper's call. The name, C linkage and signature
// must stay equal to the engine's own, or the wrapper's call bypasses the counter or passes its
// arguments wrongly.
extern "C" QV_ISP_EXPORT uint64_t QISPCPUSDK_CreateObject(const __qv_camera_isp_initial_configuration__* config,
                                                          void* owner, __qv_camera_isp_sdk_error_code__* error) {
    using Create =
        uint64_t (*)(const __qv_camera_isp_initial_configuration__*, void*, __qv_camera_isp_sdk_error_code__*);
    // RTLD_NEXT starts the search after the object that holds this code, so it finds the engine
    // library's definition. An ordinary lookup of the name would find this function again and
    // recurse. The static keeps the address, so the lookup happens once.
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "QISPCPUSDK_CreateObject"));
    ++g_engineCreateCalls;
    return real(config, owner, error);
}

namespace {

// Builds a configuration with one temperature range, entry 0, and a mask of 1. Tests vary only the
// engine type and the image size, so a refusal can be traced to one of those arguments.
__qv_camera_isp_initial_configuration__ Config(int engineType, int width, int height) {
    __qv_camera_isp_initial_configuration__ cfg;
    // Clears the whole structure, padding and unset fields included, so no test depends on stack
    // contents.
    std::memset(&cfg, 0, sizeof cfg);
    cfg.engine_type = engineType;
    cfg.image.width = width;
    cfg.image.height = height;
    cfg.ranges[0] = {-30.0f, 130.0f, 2000, 14000};
    cfg.range_mask = 1;
    return cfg;
}

TEST(Wrapper, CreateRefusesOtherEnginesWithoutCallingTheEngine) {
    // Types on both sides of the one known value 0: two above it and a negative one.
    for (int type : {1, 2, -1}) {
        const auto cfg = Config(type, 8, 6);
        const int before = g_engineCreateCalls;
        // Starts as SUCCESS so that the check below passes only if the wrapper really writes its
        // failure code.
        __qv_camera_isp_sdk_error_code__ code = SUCCESS;
        EXPECT_EQ(QISPSDK_CreateObject(&cfg, &code), nullptr) << type;
        EXPECT_EQ(code, INVALID_PLATFORM) << type;
        EXPECT_EQ(g_engineCreateCalls, before) << type;
    }
    // A null configuration has no engine type to read, so the expected code is INVALID_PARAM and
    // not INVALID_PLATFORM.
    __qv_camera_isp_sdk_error_code__ code = SUCCESS;
    EXPECT_EQ(QISPSDK_CreateObject(nullptr, &code), nullptr);
    EXPECT_EQ(code, INVALID_PARAM);
}

TEST(Wrapper, CreatePassesOnTheEngineFailure) {
    // Engine type 0 gets past the wrapper's own check, which leaves the width of -1 for the engine
    // to refuse.
    const auto cfg = Config(0, -1, 6);
    const int before = g_engineCreateCalls;
    __qv_camera_isp_sdk_error_code__ code = SUCCESS;
    EXPECT_EQ(QISPSDK_CreateObject(&cfg, &code), nullptr);
    EXPECT_EQ(code, INVALID_PARAM);
    // Exactly one more engine call shows that INVALID_PARAM came back from the engine and not from
    // a check in the wrapper.
    EXPECT_EQ(g_engineCreateCalls, before + 1);
}

// Calls every forwarding operation on a handle with harmless arguments.
std::vector<std::pair<const char*, std::function<__qv_camera_isp_sdk_error_code__(void*)>>> Forwards() {
    // The arguments are static so that the lambdas need no captures and the pointers stay valid
    // after this function returns. They are initialised once and shared by all rows and by later
    // calls of Forwards, so what one row writes is what a later row reads. For example, GetROI
    // fills the region that SetROI then hands back.
    static __qv_camera_isp_sdk_roi_config_param__ roi{};
    static __qv_camera_isp_sdk_isotherm_config_param__ iso{};
    static __qv_camera_isp_sdk_palette_config_param__ palette{};
    static __qv_camera_isp_sdk_thermal_correction_information__ corr{0.95f, 20.0f, 1.0f, 0.0f};
    static __qv_camera_isp_sdk_agc_config_param__ agc{0, 20.0f, 30.0f, 0, 100, 1.0f};
    static __qv_camera_isp_sdk_roi_statistics__ stats{};
    static __qv_camera_isp_sdk_histogram_config__ hist{0, 4, 20.0f, 30.0f};
    static __qv_camera_isp_sdk_profile_plot_config__ profile{0, 0, 2};
    // The buffers fit the 8 by 6 image of the forwarding test: 48 pixels, and four bytes a pixel
    // for the bitmaps. A larger test image needs larger buffers here.
    static std::vector<std::uint16_t> raw(48, 8000);
    static std::vector<float> temp(48, 25.0f), values(3200), table(257), edges(5);
    static std::vector<std::uint8_t> grey(48), bitmap(48 * 4), paletted(48 * 4), pal(768);
    static std::vector<std::uint32_t> mask(48);
    // Four bins go with the four asked for in the histogram configuration, and the five edges
    // above bound them.
    static int bins[4], count;
    static float single;
    static std::uint16_t singleRaw;
    return {
        {"GetROI", [](void* h) { return QISPSDK_GetROI(h, &roi, 0); }},
        {"SetROI", [](void* h) { return QISPSDK_SetROI(h, &roi, 0); }},
        {"GetIsotherm", [](void* h) { return QISPSDK_GetIsotherm(h, &iso, 0); }},
        {"SetIsotherm", [](void* h) { return QISPSDK_SetIsotherm(h, &iso, 0); }},
        {"GetPalette", [](void* h) { return QISPSDK_GetPalette(h, &palette); }},
        {"SetPalette", [](void* h) { return QISPSDK_SetPalette(h, &palette); }},
        {"GetPaletteBuf", [](void* h) { return QISPSDK_GetPaletteBuf(h, pal.data()); }},
        {"MirrorFlip", [](void* h) { return QISPSDK_MirrorFlip(h, raw.data(), 1, 0); }},
        {"Raw2Temp", [](void* h) { return QISPSDK_Raw2Temp(h, temp.data(), raw.data(), 0); }},
        {"Raw2TempSingle", [](void* h) { return QISPSDK_Raw2TempSingle(h, &single, 8000, &corr, 0); }},
        {"Temp2RawSingle", [](void* h) { return QISPSDK_Temp2RawSingle(h, &singleRaw, 25.0f, &corr, 0); }},
        {"TempCorr", [](void* h) { return QISPSDK_TempCorr(h, temp.data(), &corr, 0); }},
        {"BoxBlur", [](void* h) { return QISPSDK_BoxBlur(h, temp.data(), 1); }},
        {"SharpeningFilter", [](void* h) { return QISPSDK_SharpeningFilter(h, temp.data()); }},
        {"GetGreyImage", [](void* h) { return QISPSDK_GetGreyImage(h, grey.data(), table.data(), temp.data(), &agc); }},
        {"GetPalettedImage", [](void* h) { return QISPSDK_GetPalettedImage(h, bitmap.data(), grey.data()); }},
        {"GetIsoImage",
         [](void* h) { return QISPSDK_GetIsoImage(h, bitmap.data(), paletted.data(), temp.data(), grey.data()); }},
        {"GetROIStats", [](void* h) { return QISPSDK_GetROIStats(h, &stats, temp.data(), 0); }},
        {"GetROIMask", [](void* h) { return QISPSDK_GetROIMask(h, mask.data()); }},
        {"GetHistogram", [](void* h) { return QISPSDK_GetHistogram(h, bins, edges.data(), temp.data(), &hist); }},
        {"GetProfilePlot",
         [](void* h) { return QISPSDK_GetProfilePlot(h, values.data(), &count, temp.data(), &profile); }},
    };
}

TEST(Wrapper, EveryForwardRefusesNullAndForeignHandles) {
    // Engine type 1 is not the CPU engine, so the wrapper must refuse by type and 12345 must not
    // be used as an engine handle.
    __qv_isp_handle__ foreign{1, 12345};
    const auto forwards = Forwards();
    // Guards against a row being lost from the table. A new forwarding operation needs a row there
    // and a higher number here.
    ASSERT_EQ(forwards.size(), 21u);
    for (const auto& [name, call] : forwards) {
        // The null check has to come before the engine type is read from the handle, hence a
        // different code from the foreign handle's.
        EXPECT_EQ(call(nullptr), INVALID_PARAM) << name;
        EXPECT_EQ(call(&foreign), INVALID_PLATFORM) << name;
    }
    // These two report success whatever the engine says.
    __qv_camera_isp_initial_configuration__ out;
    // A fill pattern that shows writes: an int made of four untouched 0x5A bytes reads 0x5A5A5A5A,
    // so the check after the call proves that the structure was left alone in spite of SUCCESS.
    std::memset(&out, 0x5A, sizeof out);
    EXPECT_EQ(QISPSDK_GetInitCfg(&foreign, &out), SUCCESS);
    EXPECT_EQ(out.engine_type, 0x5A5A5A5A);
    EXPECT_EQ(QISPSDK_GetInitCfg(nullptr, &out), INVALID_PARAM);
    EXPECT_EQ(QISPSDK_DeleteObject(nullptr), INVALID_PARAM);
}

TEST(Wrapper, ForwardsReachTheEngineWithItsHandle) {
    // Starts as NONE, not SUCCESS, so the check below proves that creation writes the code on
    // success too.
    __qv_camera_isp_sdk_error_code__ code = NONE;
    const auto cfg = Config(0, 8, 6);
    void* h = QISPSDK_CreateObject(&cfg, &code);
    // Stops the test here, because the lines below read through the pointer.
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(code, SUCCESS);
    // The handle is packed: copy its fields out before looking at them.
    __qv_isp_handle__ wrapper;
    std::memcpy(&wrapper, h, sizeof wrapper);
    const int32_t engineType = wrapper.engine_type;
    // In the packed structure this 8-byte field starts at offset 4. The test macros bind their
    // arguments by reference, which a packed field does not allow, so they get aligned locals.
    const uint64_t engineHandle = wrapper.engine_handle;
    EXPECT_EQ(engineType, 0);
    ASSERT_NE(engineHandle, 0u);

    // The rows run in table order on one engine object and depend on each other: SetPalette is
    // refused, so there is still no palette when GetPalettedImage runs.
    for (const auto& [name, call] : Forwards()) {
        const auto result = call(h);
        // SetPalette with bits per pixel 0 and the paletted image before any palette fail in the engine.
        if (std::string(name) == "SetPalette" || std::string(name) == "GetPalettedImage")
            EXPECT_EQ(result, INVALID_BITS_PIXEL) << name;
        else
            EXPECT_EQ(result, SUCCESS) << name;
    }

    __qv_camera_isp_sdk_roi_config_param__ roi;
    // Index 0 succeeded in the loop above; 25 is out of range, and the refusal reaches the caller
    // through the wrapper.
    EXPECT_EQ(QISPSDK_GetROI(h, &roi, 25), INVALID_PARAM);
    __qv_camera_isp_initial_configuration__ out{};
    EXPECT_EQ(QISPSDK_GetInitCfg(h, &out), SUCCESS);
    EXPECT_EQ(out.image.width, 8);
    EXPECT_EQ(out.image.height, 6);

    // The engine object goes first; deleting the wrapper handle still succeeds.
    EXPECT_EQ(QISPCPUSDK_DeleteObject(engineHandle), SUCCESS);
    // The wrapper handle is still allocated but names an engine object that is gone, so the
    // engine's lookup failure is returned.
    EXPECT_EQ(QISPSDK_GetROI(h, &roi, 0), ISP_OBJECT_NOT_FOUND);
    EXPECT_EQ(QISPSDK_GetInitCfg(h, &out), SUCCESS);
    // Ends the life of h, so this has to stay the last use of it.
    EXPECT_EQ(QISPSDK_DeleteObject(h), SUCCESS);
}

TEST(Wrapper, OpenCLCallsSucceedAndWriteNothing) {
    const __qv_camera_isp_cl_context_configuration__ key{0, 1};
    EXPECT_EQ(QISPSDK_InitOpenCLContext(&key), SUCCESS);
    EXPECT_EQ(QISPSDK_DestroyOpenCLContext(&key), SUCCESS);
    // An arbitrary non-zero value: a call that reported no devices by writing 0 would be noticed.
    int count = 7;
    EXPECT_EQ(QISPSDK_GetCLDeviceCounts(&count), SUCCESS);
    EXPECT_EQ(count, 7);
    __qv_camera_isp_cl_device_information__ device;
    // Four untouched bytes of 0x33 read back as 0x33333333 below, which shows that no record was
    // written.
    std::memset(&device, 0x33, sizeof device);
    EXPECT_EQ(QISPSDK_GetCLDeviceInfoList(&device, &count), SUCCESS);
    EXPECT_EQ(device.platform_type, 0x33333333);
    EXPECT_EQ(count, 7);
}

TEST(Wrapper, VersionOfWrapperAndEngine) {
    // Starting from -1 makes sure that a version part of 0 was written and not just left over.
    int wrapper[4] = {-1, -1, -1, -1};
    int engine[4] = {-1, -1, -1, -1};
    EXPECT_EQ(QISPSDK_GetVersion(wrapper, engine), SUCCESS);
    // Both libraries are expected to report the version this test was built with, so they have to
    // be built together with it.
    const int expected[4] = {QV_VERSION_MAJOR, QV_VERSION_MINOR, QV_VERSION_PATCH, QV_VERSION_TWEAK};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(wrapper[i], expected[i]);
        EXPECT_EQ(engine[i], expected[i]);
    }
}

TEST(Wrapper, ExportsItsInterfaceOnly) {
    // Compared as a whole set: a missing export fails the test, and so does an extra symbol that
    // became visible by accident.
    const std::set<std::string> expected = {
        "QISPSDK_CreateObject",
        "QISPSDK_DeleteObject",
        "QISPSDK_GetInitCfg",
        "QISPSDK_InitOpenCLContext",
        "QISPSDK_DestroyOpenCLContext",
        "QISPSDK_GetCLDeviceCounts",
        "QISPSDK_GetCLDeviceInfoList",
        "QISPSDK_GetVersion",
        "QISPSDK_GetROI",
        "QISPSDK_SetROI",
        "QISPSDK_GetIsotherm",
        "QISPSDK_SetIsotherm",
        "QISPSDK_GetPalette",
        "QISPSDK_SetPalette",
        "QISPSDK_GetPaletteBuf",
        "QISPSDK_MirrorFlip",
        "QISPSDK_Raw2Temp",
        "QISPSDK_Raw2TempSingle",
        "QISPSDK_Temp2RawSingle",
        "QISPSDK_TempCorr",
        "QISPSDK_BoxBlur",
        "QISPSDK_SharpeningFilter",
        "QISPSDK_GetGreyImage",
        "QISPSDK_GetPalettedImage",
        "QISPSDK_GetIsoImage",
        "QISPSDK_GetROIStats",
        "QISPSDK_GetROIMask",
        "QISPSDK_GetHistogram",
        "QISPSDK_GetProfilePlot",
    };
    // A set drops duplicates, so this catches a name entered twice: 21 forwarding operations plus
    // 8 others make 29.
    ASSERT_EQ(expected.size(), 29u);
    // The library is looked for next to the test program, so the build has to place both in one
    // directory.
    const auto dir = qvtest::ExeDir();
    EXPECT_EQ(qvtest::DefinedDynamicSymbols(dir / "libqv_isp.so"), expected);
}

} // namespace
