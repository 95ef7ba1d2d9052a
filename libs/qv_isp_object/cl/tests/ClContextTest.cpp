// Platform and device listing, the context registry with its retain counts, and the program build.
#include "ClTestSupport.h"

#include <cstring>

namespace qvcl::test {
namespace {

// Asks the OpenCL runtime itself, not the library's own listing, so its result is an independent
// reference for the device tests. Names come in platform order and then device order, which makes
// the first entry the first device of the first platform that has one of this type.
std::vector<std::string> DeviceNamesOfType(cl_device_type type) {
    std::vector<std::string> names;
    std::vector<cl::Platform> platforms;
    cl::Platform::get(&platforms);
    for (auto& p : platforms) {
        std::vector<cl::Device> devices;
        // A platform that throws here, for instance for lack of a device of this type, adds no
        // names, and the loop goes on with the next platform.
        try {
            p.getDevices(type, &devices);
        } catch (const cl::Error&) {}
        for (auto& d : devices)
            names.push_back(d.getInfo<CL_DEVICE_NAME>());
    }
    return names;
}

TEST(ClDevices, CountAndListAgreeWithTheRuntime) {
    // If the call left this at -1, the lower bound below would fail, since at least one CPU name
    // is known by then.
    int count = -1;
    ASSERT_EQ(GetCLDeviceCounts(&count), SUCCESS);
    const auto cpus = DeviceNamesOfType(CL_DEVICE_TYPE_CPU);
    ASSERT_FALSE(cpus.empty()) << "the portable CPU runtime must be installed";
    // Only a lower bound, as the count may include devices of other types.
    EXPECT_GE(count, static_cast<int>(cpus.size()));

    std::vector<__qv_camera_isp_cl_device_information__> list(count);
    int capacity = count;
    ASSERT_EQ(GetCLDeviceInfoList(list.data(), &capacity), SUCCESS);
    EXPECT_EQ(capacity, count);
    // Device type 0 is the CPU in these records. The name check below relies on the first such
    // record being the runtime's first CPU device, so the listing has to keep the runtime's order.
    const auto cpu = std::find_if(list.begin(), list.end(),
                                  [](const __qv_camera_isp_cl_device_information__& r) { return r.device_type == 0; });
    ASSERT_NE(cpu, list.end());
    EXPECT_EQ(cpu->platform_type, 0) << "the portable runtime is taken as the CPU platform";
    EXPECT_EQ(std::string(cpu->device_name), cpus.front());
}

TEST(ClDevices, ListNeverWritesPastTheCallersCount) {
    int count = 0;
    ASSERT_EQ(GetCLDeviceCounts(&count), SUCCESS);
    ASSERT_GE(count, 1);
    // No room, room for one record, and two records more than there are devices. The last shows
    // that spare room stays untouched as well.
    for (int capacity : {0, 1, count + 2}) {
        std::vector<__qv_camera_isp_cl_device_information__> list(count + 2);
        std::memset(list.data(), 0x5A, list.size() * sizeof(__qv_camera_isp_cl_device_information__));
        int n = capacity;
        ASSERT_EQ(GetCLDeviceInfoList(list.data(), &n), SUCCESS);
        EXPECT_EQ(n, capacity) << "the count is only read";
        // The smaller of capacity and count is the first index that must still hold the fill
        // pattern. With three devices, capacity 1 checks records 1 to 4, and capacity 5 checks
        // records 3 and 4.
        for (std::size_t i = std::min(capacity, count); i < list.size(); ++i) {
            const auto* bytes = reinterpret_cast<const unsigned char*>(&list[i]);
            EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(__qv_camera_isp_cl_device_information__),
                                    [](unsigned char b) { return b == 0x5A; }))
                << "record " << i << " written with capacity " << capacity;
        }
    }
    int negative = -1;
    __qv_camera_isp_cl_device_information__ one{};
    EXPECT_EQ(GetCLDeviceInfoList(&one, &negative), INVALID_PARAM);
    EXPECT_EQ(GetCLDeviceInfoList(&one, nullptr), INVALID_PARAM);
}

TEST(ClPlatforms, TypeTablesAndTheLastMatchWins) {
    struct Case {
        std::vector<std::string> names;
        int type;
        int selected;
    };
    // Each row gives the platform names, the type sought and the expected index. In the first row
    // both names are of type 0, so the later index 1 wins over 0; -1 means that no name is of that
    // type.
    const Case cases[] = {
        {{"Intel(R) OpenCL", "Intel(R) OpenCL Graphics"}, 0, 1},
        {{"Intel(R) OpenCL", "NVIDIA CUDA", "AMD Accelerated Parallel Processing"}, 1, 1},
        {{"Intel(R) OpenCL", "NVIDIA CUDA", "AMD Accelerated Parallel Processing"}, 2, 2},
        {{"NVIDIA CUDA", "AMD Accelerated Parallel Processing"}, 0, -1},
        {{"Portable Computing Language"}, 0, 0},
        {{"Portable Computing Language"}, 1, -1},
        {{"Some Other Runtime"}, 0, -1},
        {{}, 0, -1},
        {{"Intel(R) OpenCL"}, 3, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastMatchingPlatform(c.names, c.type), c.selected) << "type " << c.type;

    EXPECT_EQ(PlatformTypeOfName("Intel(R) OpenCL HD Graphics"), 0);
    EXPECT_EQ(PlatformTypeOfName("Portable Computing Language"), 0);
    EXPECT_EQ(PlatformTypeOfName("NVIDIA CUDA"), 1);
    EXPECT_EQ(PlatformTypeOfName("AMD Accelerated Parallel Processing"), 2);
    EXPECT_EQ(PlatformTypeOfName("Some Other Runtime"), -1);
}

TEST(ClContext, SameKeySharesOneEntryWithRetainCounts) {
    DiagCapture diag;
    const __qv_camera_isp_cl_context_configuration__ key{0, 0};
    ASSERT_EQ(InitOpenCLContext(&key), SUCCESS);
    // Exactly 1 requires that no entry for this pair exists when the test starts, so a test that
    // registers a context must also release it. The count then runs 1, 2, 1, and -1 once the entry
    // is gone.
    EXPECT_EQ(ContextRetainCount(0, 0), 1);
    EXPECT_TRUE(diag.Has("CL Context, Retain Count Set 1"));
    ASSERT_EQ(InitOpenCLContext(&key), SUCCESS);
    EXPECT_EQ(ContextRetainCount(0, 0), 2);
    EXPECT_TRUE(diag.Has("MSG: Context Found, Increase Retain Count from 1 to 2"));

    __cl_context_info__ copy;
    // Taken while the entry is still registered; after the last release there would be nothing to
    // copy.
    ASSERT_TRUE(CopyContextEntry(0, 0, copy));

    EXPECT_EQ(DestroyOpenCLContext(&key), SUCCESS);
    EXPECT_EQ(ContextRetainCount(0, 0), 1);
    EXPECT_TRUE(diag.Has("MSG: Context Found, Decrese Retain Count from 2 to 1"));
    EXPECT_EQ(DestroyOpenCLContext(&key), SUCCESS);
    EXPECT_EQ(ContextRetainCount(0, 0), -1);

    // A copy holds its own references: the program still makes kernels after the entry is gone.
    EXPECT_NO_THROW(cl::Kernel(copy.program, "Raw2Temp"));

    // Releasing a pair that has no entry still counts as success; only the message tells the
    // difference.
    EXPECT_EQ(DestroyOpenCLContext(&key), SUCCESS);
    EXPECT_TRUE(diag.Has("MSG: Context Not Found"));
}

TEST(ClContext, PlatformReportNamesTheSelectedPlatformAndDevice) {
    // The capture has to begin before the context is created, because the report is written during
    // that call.
    DiagCapture diag;
    const __qv_camera_isp_cl_context_configuration__ key{0, 0};
    ASSERT_EQ(InitOpenCLContext(&key), SUCCESS);
    EXPECT_TRUE(diag.Has("Platform names:"));
    EXPECT_TRUE(diag.Has("[Selected]"));
    EXPECT_TRUE(diag.Has("    CL_DEVICE_TYPE_CPU: "));
    EXPECT_TRUE(diag.Has("CL_DEVICE_TYPE_CPU[0]"));
    EXPECT_TRUE(diag.Has("    CL_DEVICE_EXTENSIONS: "));
    EXPECT_TRUE(diag.Has("    CL_DEVICE_NATIVE_VECTOR_WIDTH_DOUBLE: "));
    EXPECT_TRUE(diag.Has("MSG: CreateAndBuildProgram Success"));
    EXPECT_EQ(DestroyOpenCLContext(&key), SUCCESS);
}

struct KeyCase {
    __qv_camera_isp_cl_context_configuration__ key;
    int result;
    bool registered;
    const char* line; // a line the call must write, or null
};

TEST(ClContext, KeysWithoutAUsablePlatform) {
    // The first three keys hold a type outside the known ones and give SUCCESS although nothing is
    // registered, so a caller cannot take SUCCESS as proof of a context. The last three hold known
    // types for which no device is found, and these fail.
    const KeyCase cases[] = {
        {{3, 0}, SUCCESS, false, nullptr}, // unknown platform type: nothing happens
        {{0, 3}, SUCCESS, false, nullptr}, // unknown device type
        {{-1, 0}, SUCCESS, false, nullptr},
        {{1, 0}, CL_ERROR, false, "SetupOpenCL fail"}, // no platform of that vendor here
        {{0, 2}, CL_ERROR, false, "SetupOpenCL fail"}, // the CPU platform has no accelerator
        {{0, 1}, CL_ERROR, false, "SetupOpenCL fail"}, // nor a GPU
    };
    for (const auto& c : cases) {
        // A new capture for each case keeps a line written for an earlier key from satisfying this
        // one.
        DiagCapture diag;
        EXPECT_EQ(InitOpenCLContext(&c.key), c.result) << c.key.platform_type << "," << c.key.device_type;
        EXPECT_EQ(ContextRetainCount(c.key.platform_type, c.key.device_type), -1);
        if (c.line) {
            EXPECT_TRUE(diag.Has(c.line));
        }
        EXPECT_TRUE(diag.Has("InitOpenCLContext Finish"));
    }
}

// With a context registered, a pair the runtime has no device for fails with its error line and leaves
// the registered one working (the handle a failed creation may return is never released).
TEST(ClContext, MissingDeviceBesideARegisteredContextFailsCleanly) {
    const __qv_camera_isp_cl_context_configuration__ cpu{0, 0};
    const __qv_camera_isp_cl_context_configuration__ gpu{0, 1};
    ASSERT_EQ(InitOpenCLContext(&cpu), SUCCESS);
    // The second round shows that a failed attempt leaves nothing behind that changes the next
    // one.
    for (int round = 0; round < 2; ++round) {
        DiagCapture diag;
        EXPECT_EQ(InitOpenCLContext(&gpu), CL_ERROR);
        EXPECT_TRUE(diag.Has("SetupOpenCL fail"));
        EXPECT_EQ(ContextRetainCount(0, 1), -1);
    }
    __cl_context_info__ copy;
    ASSERT_TRUE(CopyContextEntry(0, 0, copy));
    EXPECT_NO_THROW(cl::Kernel(copy.program, "Raw2Temp"));
    EXPECT_EQ(DestroyOpenCLContext(&cpu), SUCCESS);
    EXPECT_EQ(ContextRetainCount(0, 0), -1);
}

TEST(ClProgram, FailedBuildWritesTheCompilerLog) {
    __cl_context_info__ entry;
    // Fills the entry directly, without the registry, so there is no retain count to release. It
    // takes the OpenCL device type constant, not the 0 that the keys use for a CPU.
    ASSERT_TRUE(SetupOpenCL(entry, 0, CL_DEVICE_TYPE_CPU));
    DiagCapture diag;
    // The undeclared name makes the compiler fail and is also the word looked for in its log.
    const std::string broken = "__kernel void Broken(__global int* a) { a[0] = no_such_symbol_here; }\n";
    EXPECT_FALSE(CreateAndBuildProgram(entry, broken.data(), broken.size()));
    EXPECT_TRUE(diag.Has("Error: clBuildProgram -11 CreateAndBuildProgram"));
    EXPECT_TRUE(diag.Has("MSG: Get build log"));
    const auto lines = diag.Lines();
    // A match needs all three parts in the same line: the error prefix at its very start, the
    // undeclared name and the function name. A log split over several lines would not pass.
    const bool logLine = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Error: ", 0) == 0 && l.find("no_such_symbol_here") != std::string::npos &&
               l.find(" CreateAndBuildProgram ") != std::string::npos;
    });
    EXPECT_TRUE(logLine) << "the build log comes as one error line";
}

TEST(ClProgram, EmbeddedProgramHasEveryKernel) {
    auto& entry = SharedEntry();
    ASSERT_TRUE(entry.program());
    std::vector<cl::Kernel> kernels;
    // Makes one kernel object for each kernel function in the built program, so the number below
    // has to change whenever a kernel is added or removed.
    entry.program.createKernels(&kernels);
    EXPECT_EQ(kernels.size(), 36u);
}

} // namespace
} // namespace qvcl::test
