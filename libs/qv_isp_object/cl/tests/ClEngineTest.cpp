// The OpenCL engine's exported life cycle: contexts and objects, device choice, and its own limits.
#include "EnginePair.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cstring>
#include <string>

namespace qvcl::test {
namespace {

// Gives the name of the first listed device whose platform and device types are both 0. The result
// is empty when a call fails or no such device exists, so callers must check it before use.
std::string FirstCpuDeviceName() {
    int count = 0;
    if (QISPCLSDK_GetCLDeviceCounts(&count) != SUCCESS || count <= 0)
        return {};
    std::vector<__qv_camera_isp_cl_device_information__> list(count);
    // Here the count goes in as the capacity of the list, which was sized from the same value.
    if (QISPCLSDK_GetCLDeviceInfoList(list.data(), &count) != SUCCESS)
        return {};
    for (int i = 0; i < count; ++i)
        if (list[i].device_type == 0 && list[i].platform_type == 0)
            return list[i].device_name;
    return {};
}

TEST(ClEngine, ObjectsNeedARegisteredContext) {
    const __qv_camera_isp_cl_context_configuration__ cpu{0, 0}, unknown{3, 0};
    auto cfg = PairConfig(8, 4);
    // Starting from NONE shows that the call really wrote the error code.
    __qv_camera_isp_sdk_error_code__ err = NONE;

    EXPECT_EQ(QISPCLSDK_CreateObject(&cfg, nullptr, &err), 0u);
    EXPECT_EQ(err, CL_ERROR) << "no context registered yet";

    // This call succeeds but registers nothing for type 3, so creating an object for that type
    // still fails with CL_ERROR.
    EXPECT_EQ(QISPCLSDK_InitOpenCLContext(&unknown), SUCCESS);
    cfg.device.platform_type = 3;
    EXPECT_EQ(QISPCLSDK_CreateObject(&cfg, nullptr, &err), 0u);
    EXPECT_EQ(err, CL_ERROR);

    ASSERT_EQ(QISPCLSDK_InitOpenCLContext(&cpu), SUCCESS);
    cfg.device.platform_type = 0;
    // Tried only once a context is registered, so that the refusal comes from the width and not
    // from a missing context.
    cfg.image.width = -1;
    EXPECT_EQ(QISPCLSDK_CreateObject(&cfg, nullptr, &err), 0u);
    EXPECT_EQ(err, INVALID_PARAM);

    // The object keeps its own references: it works on after the context's last release.
    cfg.image.width = 8;
    const std::uint64_t h = QISPCLSDK_CreateObject(&cfg, nullptr, &err);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(err, SUCCESS);
    EXPECT_EQ(QISPCLSDK_DestroyOpenCLContext(&cpu), SUCCESS);
    EXPECT_EQ(QISPCLSDK_CreateObject(&cfg, nullptr, &err), 0u);
    EXPECT_EQ(err, CL_ERROR) << "no new objects once the context is gone";
    // Raw 8000 becomes 50 degrees in range 0, so the frame read back is known in advance.
    std::vector<std::uint16_t> raw(32, 8000);
    std::vector<float> t(32, 0.0f);
    ASSERT_EQ(QISPCLSDK_Raw2Temp(h, t.data(), raw.data(), 0), SUCCESS);
    EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](float v) { return v == 50.0f; }));
    EXPECT_EQ(QISPCLSDK_DeleteObject(h), SUCCESS);
    // Once deleted, the handle is unknown, and the result depends on the call: deletion has its
    // own error code, while other calls report that the object was not found.
    EXPECT_EQ(QISPCLSDK_DeleteObject(h), DELETE_ISP_OBJECT_FAILURE);
    EXPECT_EQ(QISPCLSDK_Raw2Temp(h, t.data(), raw.data(), 0), ISP_OBJECT_NOT_FOUND);
}

TEST(ClEngine, DeviceChosenByName) {
    const __qv_camera_isp_cl_context_configuration__ cpu{0, 0};
    ASSERT_EQ(QISPCLSDK_InitOpenCLContext(&cpu), SUCCESS);
    const std::string name = FirstCpuDeviceName();
    ASSERT_FALSE(name.empty());

    struct Case {
        std::string name;
        __qv_camera_isp_sdk_error_code__ result;
    };
    // An empty name accepts the registered context's device. A given name must match in full: one
    // extra letter at the end is enough to fail.
    const Case cases[] = {{"", SUCCESS}, {name, SUCCESS}, {name + "x", CL_ERROR}, {"no such device", CL_ERROR}};
    for (const auto& c : cases) {
        auto cfg = PairConfig(4, 4);
        std::strncpy(cfg.device.device_name, c.name.c_str(), sizeof cfg.device.device_name - 1);
        __qv_camera_isp_sdk_error_code__ err = NONE;
        const std::uint64_t h = QISPCLSDK_CreateObject(&cfg, nullptr, &err);
        EXPECT_EQ(err, c.result) << "'" << c.name << "'";
        // A handle is nonzero exactly when the creation succeeded.
        EXPECT_EQ(h != 0, c.result == SUCCESS);
        if (h)
            QISPCLSDK_DeleteObject(h);
    }
    EXPECT_EQ(QISPCLSDK_DestroyOpenCLContext(&cpu), SUCCESS);
}

TEST(ClEngine, TwoObjectsGetDistinctHandlesAndShareTheContext) {
    EnginePair a(5, 3), b(5, 3);
    ASSERT_NE(a.cl, 0u);
    ASSERT_NE(b.cl, 0u);
    EXPECT_NE(a.cl, b.cl);
    // Raw 2000 is the bottom of range 0 and gives -30. Checking element 14, the last of 5 by 3,
    // shows that the whole frame came back.
    std::vector<std::uint16_t> raw(15, 2000);
    std::vector<float> t(15);
    EXPECT_EQ(QISPCLSDK_Raw2Temp(b.cl, t.data(), raw.data(), 0), SUCCESS);
    EXPECT_EQ(t[14], -30.0f);
}

TEST(ClEngine, EmptyImageIsAccepted) {
    // Width 0 leaves no pixels although the height is 5. Each call must still succeed, and the 1.0
    // in the single host value must survive them all.
    EnginePair p(0, 5);
    ASSERT_NE(p.cl, 0u) << p.clResult;
    float none = 1.0f;
    std::uint16_t raw = 0;
    EXPECT_EQ(QISPCLSDK_Raw2Temp(p.cl, &none, &raw, 0), SUCCESS);
    EXPECT_EQ(QISPCLSDK_BoxBlur(p.cl, &none, 2), SUCCESS);
    __qv_camera_isp_sdk_roi_statistics__ s;
    EXPECT_EQ(QISPCLSDK_GetROIStats(p.cl, &s, &none, 0), SUCCESS);
    EXPECT_EQ(s.pixel_count, 0);
    EXPECT_EQ(none, 1.0f);
}

TEST(ClEngine, ProfilesStopAtTheStagingBuffer) {
    // A 3300-pixel-wide frame: the CPU engine gives one value per column, the device engine at most 3200.
    const int w = 3300, h = 2;
    EnginePair p(w, h);
    ASSERT_NE(p.cl, 0u);
    ASSERT_NE(p.cpu, 0u);
    const auto roi = Rect(0, 0, w, h);
    ASSERT_EQ(QISPCLSDK_SetROI(p.cl, &roi, 0), SUCCESS);
    ASSERT_EQ(QISPCPUSDK_SetROI(p.cpu, &roi, 0), SUCCESS);
    std::vector<float> temp(static_cast<std::size_t>(w) * h);
    // Every pixel holds its column number, so both rows agree and value i of the profile should be
    // i.
    for (std::size_t i = 0; i < temp.size(); ++i)
        temp[i] = static_cast<float>(i % w);
    const __qv_camera_isp_sdk_profile_plot_config__ req{0, 0, 1};
    // One element more than the frame is wide, filled with -1, so that element 3200 shows where
    // the device engine stopped writing.
    std::vector<float> a(w + 1, -1.0f), b(w + 1, -1.0f);
    int na = 0, nb = 0;
    ASSERT_EQ(QISPCPUSDK_GetProfilePlot(p.cpu, a.data(), &na, temp.data(), &req), SUCCESS);
    ASSERT_EQ(QISPCLSDK_GetProfilePlot(p.cl, b.data(), &nb, temp.data(), &req), SUCCESS);
    EXPECT_EQ(na, w);
    EXPECT_EQ(nb, 3200);
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + 3200, b.begin()));
    EXPECT_EQ(b[3200], -1.0f);

    // A 3200-column ROI fits whole.
    const auto narrower = Rect(0, 0, 3200, h);
    ASSERT_EQ(QISPCLSDK_SetROI(p.cl, &narrower, 1), SUCCESS);
    // The members are ROI slot, direction and statistic; this one reads slot 1, which was just set
    // to the narrower rectangle.
    const __qv_camera_isp_sdk_profile_plot_config__ req1{1, 0, 2};
    ASSERT_EQ(QISPCLSDK_GetProfilePlot(p.cl, b.data(), &nb, temp.data(), &req1), SUCCESS);
    EXPECT_EQ(nb, 3200);
    EXPECT_EQ(b[3199], 3199.0f);

    // Histogram requests beyond the device's 16384 classes are refused.
    const __qv_camera_isp_sdk_histogram_config__ big{0, 16385, 0.0f, 10.0f};
    std::vector<int> bins(16385);
    std::vector<float> edges(16386);
    EXPECT_EQ(QISPCLSDK_GetHistogram(p.cl, bins.data(), edges.data(), temp.data(), &big), INVALID_PARAM);
}

TEST(ClEngine, ContextsAndObjectsFromSeveralThreads) {
    // The threads only count failures; the total is checked after they have all been joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            const __qv_camera_isp_cl_context_configuration__ key{0, 0};
            for (int round = 0; round < 3; ++round) {
                if (QISPCLSDK_InitOpenCLContext(&key) != SUCCESS) {
                    ++failures;
                    // A failed creation retained nothing, so the release at the end of the round
                    // has to be skipped.
                    continue;
                }
                const auto cfg = PairConfig(16, 8);
                __qv_camera_isp_sdk_error_code__ err = NONE;
                const std::uint64_t h = QISPCLSDK_CreateObject(&cfg, nullptr, &err);
                // Each thread has its own uniform frame, from raw 2000 to 5000. The minimum of a
                // uniform frame equals any of its pixels, so temp[0] serves as the expected value.
                std::vector<std::uint16_t> raw(128, static_cast<std::uint16_t>(2000 + 1000 * t));
                std::vector<float> temp(128);
                const auto roi = Rect(0, 0, 16, 8);
                __qv_camera_isp_sdk_roi_statistics__ s{};
                // The chain stops at the first step that fails, so a round adds at most one
                // failure here. Deletion comes last because the steps before it need the object.
                if (!h || QISPCLSDK_SetROI(h, &roi, 0) != SUCCESS ||
                    QISPCLSDK_Raw2Temp(h, temp.data(), raw.data(), 0) != SUCCESS ||
                    QISPCLSDK_GetROIStats(h, &s, temp.data(), 0) != SUCCESS || s.pixel_count != 128 ||
                    s.min_value != temp[0] || QISPCLSDK_DeleteObject(h) != SUCCESS)
                    ++failures;
                QISPCLSDK_DestroyOpenCLContext(&key);
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    // Every creation was matched by a release: no context is left for new objects.
    const auto cfg = PairConfig(16, 8);
    __qv_camera_isp_sdk_error_code__ err = NONE;
    // A count left over from any of the twelve rounds would keep the context registered, and this
    // creation would then succeed.
    EXPECT_EQ(QISPCLSDK_CreateObject(&cfg, nullptr, &err), 0u);
    EXPECT_EQ(err, CL_ERROR);
}

} // namespace
} // namespace qvcl::test
