// Without any OpenCL installation every query fails with CL_ERROR and writes nothing.
#include "ClTestSupport.h"

#include <cstdlib>
#include <cstring>

namespace qvcl::test {
namespace {

// The loader reads its vendor folder on first use, after this runs.
const bool kNoVendors = [] {
    setenv("OCL_ICD_VENDORS", "/nonexistent/opencl-vendors", 1);
    return true;
}();

TEST(ClNoPlatform, QueriesAndContextFail) {
    DiagCapture diag;
    int count = 1234;
    EXPECT_EQ(GetCLDeviceCounts(&count), CL_ERROR);
    EXPECT_EQ(count, 1234);
    EXPECT_TRUE(diag.Has("QISPCLSDK_GetCLDeviceCounts"));

    __qv_camera_isp_cl_device_information__ list[2];
    std::memset(list, 0x5A, sizeof list);
    int capacity = 2;
    EXPECT_EQ(GetCLDeviceInfoList(list, &capacity), CL_ERROR);
    const auto* bytes = reinterpret_cast<const unsigned char*>(list);
    EXPECT_TRUE(std::all_of(bytes, bytes + sizeof list, [](unsigned char b) { return b == 0x5A; }));

    const __qv_camera_isp_cl_context_configuration__ key{0, 0};
    EXPECT_EQ(InitOpenCLContext(&key), CL_ERROR);
    EXPECT_TRUE(diag.Has("SetupOpenCL fail"));
    EXPECT_EQ(ContextRetainCount(0, 0), -1);
}

} // namespace
} // namespace qvcl::test
