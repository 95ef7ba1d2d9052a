// Context registry, platform selection with its device report, program build and device queries.
#include "ClContextRegistry.h"

#include "ClDiag.h"
#include "KernelSource.h"
#include "platform/sys/ThreadSafety.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace qvcl {
namespace {

// Guards the list and the retain counts in it. InitOpenCLContext holds it through platform
// selection and the program build, so a second caller with the same key waits and then finds the
// finished entry and does not build another.
qv::Mutex g_contextLock;
// Creation order, one entry a key. Entries still registered at unload are not released: the OpenCL
// runtime may already be gone by then.
auto& g_contexts QV_GUARDED_BY(g_contextLock) = *new std::vector<std::unique_ptr<__cl_context_info__>>;

// Ties a fragment of a platform's name to the platform type used in keys and records. Several rows
// may share a type, as the two rows of type 0 do.
struct PlatformName {
    int type;
    const char* name;
};
// "Intel" first, then "NVIDIA", then "AMD"; the portable CPU runtime counts as the CPU platform.
constexpr PlatformName kPlatformNames[] = {{0, "Intel"}, {0, "Portable Computing Language"}, {1, "NVIDIA"}, {2, "AMD"}};
// Indexed by platform type, with one title a type, so its order has to follow the type numbers in
// kPlatformNames.
constexpr const char* kPlatformTitle[] = {"Intel", "NVIDIA", "AMD"};

// Pairs the OpenCL device type bit with the text that stands for it in the report.
struct DeviceTypeInfo {
    cl_device_type type;
    const char* reportName;
};
// The position is the device type callers use: 0 for CPU, 1 for GPU, 2 for accelerator.
// ClDeviceTypeOf and GetCLDeviceInfoList index the table with it, so reordering the rows changes
// the meaning of keys and records.
constexpr DeviceTypeInfo kDeviceTypes[] = {{CL_DEVICE_TYPE_CPU, "CL_DEVICE_TYPE_CPU"},
                                           {CL_DEVICE_TYPE_GPU, "CL_DEVICE_TYPE_GPU"},
                                           {CL_DEVICE_TYPE_ACCELERATOR, "CL_DEVICE_TYPE_ACCELERATOR"}};

// Declared separately to carry the format attribute, which lets the compiler check the arguments
// against the format string.
std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* fmt, ...) {
    // Longer text is cut to 4999 characters and a terminator. Long extension lists may reach that,
    // but only the report is shortened: the check for double precision reads the device's own
    // string.
    char buf[5000];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Number of devices of a type on a platform; 0 when OpenCL finds none. Other failures throw.
cl_uint CountDevices(const cl::Platform& platform, cl_device_type type) {
    cl_uint n = 0;
    // With no room for devices and a null list, the call returns just the number.
    const cl_int err = clGetDeviceIDs(platform(), type, 0, nullptr, &n);
    if (err == CL_DEVICE_NOT_FOUND)
        return 0;
    if (err != CL_SUCCESS)
        throw cl::Error(err, "clGetDeviceIDs");
    return n;
}

// Counts first, so a type without devices gives an empty vector and does not depend on how
// getDevices treats that case. Other OpenCL failures still leave as cl::Error.
std::vector<cl::Device> DevicesOf(const cl::Platform& platform, cl_device_type type) {
    std::vector<cl::Device> devices;
    if (CountDevices(platform, type) == 0)
        return devices;
    platform.getDevices(type, &devices);
    return devices;
}

// Writes one report line a property. A query that fails throws cl::Error out of SelectCLPlatform
// into SetupOpenCL, which then gives up on the platform, so a property added here must be one that
// the supported devices can answer.
void ReportDevice(const cl::Device& d) {
    const auto text = [](const char* name, const std::string& v) { DiagReport(Printf("    %s: %s", name, v.c_str())); };
    // Widens each value to unsigned long long, so one format fits the cl_uint, cl_bool, size_t and
    // cl_ulong properties below.
    const auto num = [](const char* name, unsigned long long v) { DiagReport(Printf("    %s: %llu", name, v)); };
    text("CL_DEVICE_NAME", d.getInfo<CL_DEVICE_NAME>());
    num("CL_DEVICE_AVAILABLE", d.getInfo<CL_DEVICE_AVAILABLE>());
    text("CL_DEVICE_VENDOR", d.getInfo<CL_DEVICE_VENDOR>());
    text("CL_DEVICE_PROFILE", d.getInfo<CL_DEVICE_PROFILE>());
    text("CL_DEVICE_VERSION", d.getInfo<CL_DEVICE_VERSION>());
    text("CL_DRIVER_VERSION", d.getInfo<CL_DRIVER_VERSION>());
    text("CL_DEVICE_OPENCL_C_VERSION", d.getInfo<CL_DEVICE_OPENCL_C_VERSION>());
    num("CL_DEVICE_MAX_COMPUTE_UNITS", d.getInfo<CL_DEVICE_MAX_COMPUTE_UNITS>());
    num("CL_DEVICE_MAX_CLOCK_FREQUENCY", d.getInfo<CL_DEVICE_MAX_CLOCK_FREQUENCY>());
    num("CL_DEVICE_MAX_WORK_GROUP_SIZE", d.getInfo<CL_DEVICE_MAX_WORK_GROUP_SIZE>());
    num("CL_DEVICE_ADDRESS_BITS", d.getInfo<CL_DEVICE_ADDRESS_BITS>());
    num("CL_DEVICE_MEM_BASE_ADDR_ALIGN", d.getInfo<CL_DEVICE_MEM_BASE_ADDR_ALIGN>());
    num("CL_DEVICE_MAX_MEM_ALLOC_SIZE", d.getInfo<CL_DEVICE_MAX_MEM_ALLOC_SIZE>());
    num("CL_DEVICE_GLOBAL_MEM_SIZE", d.getInfo<CL_DEVICE_GLOBAL_MEM_SIZE>());
    num("CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE", d.getInfo<CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE>());
    num("CL_DEVICE_GLOBAL_MEM_CACHE_SIZE", d.getInfo<CL_DEVICE_GLOBAL_MEM_CACHE_SIZE>());
    num("CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE", d.getInfo<CL_DEVICE_GLOBAL_MEM_CACHELINE_SIZE>());
    num("CL_DEVICE_LOCAL_MEM_SIZE", d.getInfo<CL_DEVICE_LOCAL_MEM_SIZE>());
    num("CL_DEVICE_PROFILING_TIMER_RESOLUTION", d.getInfo<CL_DEVICE_PROFILING_TIMER_RESOLUTION>());
    num("CL_DEVICE_IMAGE_SUPPORT", d.getInfo<CL_DEVICE_IMAGE_SUPPORT>());
    num("CL_DEVICE_ERROR_CORRECTION_SUPPORT", d.getInfo<CL_DEVICE_ERROR_CORRECTION_SUPPORT>());
    num("CL_DEVICE_HOST_UNIFIED_MEMORY", d.getInfo<CL_DEVICE_HOST_UNIFIED_MEMORY>());
    text("CL_DEVICE_EXTENSIONS", d.getInfo<CL_DEVICE_EXTENSIONS>());
}

// Kept apart from ReportDevice because SelectCLPlatform calls it only after the device has passed
// the double precision check.
void ReportVectorWidths(const cl::Device& d) {
    const auto num = [](const char* name, unsigned long long v) { DiagReport(Printf("    %s: %llu", name, v)); };
    num("CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT", d.getInfo<CL_DEVICE_PREFERRED_VECTOR_WIDTH_INT>());
    num("CL_DEVICE_PREFERRED_VECTOR_WIDTH_LONG", d.getInfo<CL_DEVICE_PREFERRED_VECTOR_WIDTH_LONG>());
    num("CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT", d.getInfo<CL_DEVICE_PREFERRED_VECTOR_WIDTH_FLOAT>());
    num("CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE", d.getInfo<CL_DEVICE_PREFERRED_VECTOR_WIDTH_DOUBLE>());
    num("CL_DEVICE_NATIVE_VECTOR_WIDTH_INT", d.getInfo<CL_DEVICE_NATIVE_VECTOR_WIDTH_INT>());
    num("CL_DEVICE_NATIVE_VECTOR_WIDTH_LONG", d.getInfo<CL_DEVICE_NATIVE_VECTOR_WIDTH_LONG>());
    num("CL_DEVICE_NATIVE_VECTOR_WIDTH_FLOAT", d.getInfo<CL_DEVICE_NATIVE_VECTOR_WIDTH_FLOAT>());
    num("CL_DEVICE_NATIVE_VECTOR_WIDTH_DOUBLE", d.getInfo<CL_DEVICE_NATIVE_VECTOR_WIDTH_DOUBLE>());
}

// Returns a pointer that the registry still owns, or null. It is valid only while the lock is
// held, since DestroyOpenCLContext may erase the entry as soon as the lock is free.
__cl_context_info__* FindEntryLocked(int platformType, int deviceType) QV_REQUIRES(g_contextLock) {
    for (auto& e : g_contexts)
        if (e->device_info.platform_type == platformType && e->device_info.device_type == deviceType)
            return e.get();
    return nullptr;
}

} // namespace

// A case-sensitive search for the fragment anywhere in the name.
bool PlatformNameContains(const cl::Platform& platform, const char* name) {
    return platform.getInfo<CL_PLATFORM_NAME>().find(name) != std::string::npos;
}

// True if one of the type's fragments occurs in the name: "NVIDIA CUDA" matches type 1, and type 0
// matches through either of its two rows. A type outside the table matches nothing.
bool PlatformTypeMatches(const std::string& platformName, int platformType) {
    for (const auto& p : kPlatformNames)
        if (p.type == platformType && platformName.find(p.name) != std::string::npos)
            return true;
    return false;
}

// Keeps overwriting the result, so the last match wins. For type 0 and the names "Intel(R)
// OpenCL", "NVIDIA CUDA", "Portable Computing Language", index 0 is taken first and then replaced
// by 2. With no match or an empty list the result is -1.
int LastMatchingPlatform(const std::vector<std::string>& names, int platformType) {
    int selected = -1;
    for (std::size_t i = 0; i < names.size(); ++i)
        if (PlatformTypeMatches(names[i], platformType))
            selected = static_cast<int>(i);
    return selected;
}

// The reverse of PlatformTypeMatches: the first row whose fragment occurs decides the type, so the
// row order matters for a name that holds two fragments. An unknown platform gives -1.
int PlatformTypeOfName(const std::string& platformName) {
    for (const auto& p : kPlatformNames)
        if (platformName.find(p.name) != std::string::npos)
            return p.type;
    return -1;
}

// Turns a key's device type into the OpenCL bit. Out of range gives 0, which selects no device
// type.
cl_device_type ClDeviceTypeOf(int deviceType) {
    return (deviceType >= 0 && deviceType <= 2) ? kDeviceTypes[deviceType].type : 0;
}

// Picks the platform for a key and writes the device report on the way. A null platform means
// refusal; OpenCL errors after the platform listing are left to the caller as cl::Error.
cl::Platform SelectCLPlatform(int platformType, cl_device_type deviceType) {
    std::vector<cl::Platform> platforms;
    try {
        cl::Platform::get(&platforms);
    } catch (const cl::Error&) {
        // A failed listing is treated like an empty one, because an OpenCL loader without
        // installed platforms may report that as an error.
        return {};
    }
    if (platforms.empty())
        return {};
    DiagReport("Platform names:");
    std::vector<std::string> names;
    for (const auto& p : platforms)
        names.push_back(p.getInfo<CL_PLATFORM_NAME>());
    const int chosen = LastMatchingPlatform(names, platformType);
    for (std::size_t i = 0; i < names.size(); ++i)
        DiagReport(Printf(PlatformTypeMatches(names[i], platformType) ? "    [%d] %s [Selected]" : "    [%d] %s",
                          static_cast<int>(i), names[i].c_str()));
    cl::Platform selected;
    // With no match, selected stays a null wrapper and the test below returns.
    if (chosen >= 0)
        selected = platforms[chosen];
    if (!selected())
        return {};

    DiagReport("Number of devices available for each type:");
    for (const auto& t : kDeviceTypes) {
        cl_uint n = 0;
        try {
            n = CountDevices(selected, t.type);
        } catch (const cl::Error&) {
            // This count is only for the report, so a failure shows as 0 and the loop goes on. The
            // devices that matter are queried again below, where an error is not swallowed.
            n = 0;
        }
        DiagReport(
            Printf(t.type == deviceType ? "    %s: %d [Selected]" : "    %s: %d", t.reportName, static_cast<int>(n)));
    }

    DiagReport("*** Detailed information for each device ***");
    // Stays empty when deviceType is none of the three single types.
    const char* reportName = "";
    for (const auto& t : kDeviceTypes)
        if (t.type == deviceType)
            reportName = t.reportName;
    // With no devices the loop below does nothing and the platform is still returned; it is then
    // up to the context creation in SetupOpenCL to fail.
    const std::vector<cl::Device> devices = DevicesOf(selected, deviceType);
    // A single device without double precision rejects the whole platform, because the context is
    // created for every device of the type and not for a chosen one.
    for (std::size_t j = 0; j < devices.size(); ++j) {
        DiagReport(Printf("%s[%d]", reportName, static_cast<int>(j)));
        ReportDevice(devices[j]);
        // The detail-enhancement and statistics kernels need double precision on every device.
        if (devices[j].getInfo<CL_DEVICE_EXTENSIONS>().find("cl_khr_fp64") == std::string::npos)
            return {};
        ReportVectorWidths(devices[j]);
    }
    return selected;
}

// Fills the entry's context and devices, and reports failures as false, not as an exception. After
// false the entry may be partly filled, so the caller has to discard it.
bool SetupOpenCL(__cl_context_info__& entry, int platformType, cl_device_type deviceType) {
    try {
        cl::Platform platform = SelectCLPlatform(platformType, deviceType);
        if (!platform())
            return false;
        // A list of name and value pairs that OpenCL reads up to the closing 0.
        cl_context_properties props[] = {CL_CONTEXT_PLATFORM, reinterpret_cast<cl_context_properties>(platform()), 0};
        cl_int err = CL_SUCCESS;
        cl_context context = clCreateContextFromType(props, deviceType, nullptr, nullptr, &err);
        AdoptOrThrow(entry.context, context, err, "clCreateContextFromType");
        // Taken from the context and not from the earlier query, so the list holds exactly the
        // devices the program will be built for.
        entry.devices = entry.context.getInfo<CL_CONTEXT_DEVICES>();
        return !entry.devices.empty();
    } catch (const cl::Error& e) {
        DiagClErr(e.what(), e.err(), "SetupOpenCL", __LINE__);
        return false;
    }
}

// Needs an entry whose context SetupOpenCL has made. With a null source the built-in kernels are
// used and the size argument is ignored. Returns true only with a built program in the entry.
bool CreateAndBuildProgram(__cl_context_info__& entry, const char* source, std::size_t size) {
    static constexpr const char* kFunc = "CreateAndBuildProgram";
    DiagMsg("Start", kFunc, __LINE__);
    if (!source) {
        source = kIspKernelSource;
        size = kIspKernelSourceSize;
    }
    // The source handed to OpenCL always ends with a zero byte.
    const std::string text(source, size);
    try {
        const char* strings[] = {text.c_str()};
        // The length leaves out the closing zero byte, so OpenCL compiles just the text.
        const std::size_t lengths[] = {text.size()};
        cl_int err = CL_SUCCESS;
        cl_program program = clCreateProgramWithSource(entry.context(), 1, strings, lengths, &err);
        AdoptOrThrow(entry.program, program, err, "clCreateProgramWithSource");
    } catch (const cl::Error& e) {
        DiagClErr(e.what(), e.err(), kFunc, __LINE__);
        return false;
    }
    DiagMsg("Try CL build", kFunc, __LINE__);
    // No device list means all devices of the program's context, and no callback makes the call
    // wait for the build. The plain C call returns a code and does not throw, so the program is
    // still there to be asked for its log.
    const cl_int err = clBuildProgram(entry.program(), 0, nullptr, "", nullptr, nullptr);
    if (err == CL_SUCCESS)
        return true;
    DiagClErr("clBuildProgram", err, kFunc, __LINE__);
    // Only a failed compilation leaves a log worth reading; other errors are covered by the code
    // reported above.
    if (err == CL_BUILD_PROGRAM_FAILURE && !entry.devices.empty()) {
        DiagMsg("Get build log", kFunc, __LINE__);
        std::string log;
        try {
            // Reads the log of the first device only. If the query fails, the log stays empty and
            // the function goes on to its cleanup.
            log = entry.program.getBuildInfo<CL_PROGRAM_BUILD_LOG>(entry.devices.front());
        } catch (const cl::Error& e) {
            DiagClErr(e.what(), e.err(), kFunc, __LINE__);
        }
        DiagMsg("Write build log", kFunc, __LINE__);
        DiagErr(log, kFunc, __LINE__);
    }
    // Drops the program that did not build, so the entry does not hold one that cannot give
    // kernels.
    entry.program = cl::Program();
    return false;
}

// The first call for a key creates the context and builds the program; later calls only raise the
// retain count. Each successful call for a registered key needs its own DestroyOpenCLContext.
IspResult InitOpenCLContext(const __qv_camera_isp_cl_context_configuration__* key) {
    static constexpr const char* kFunc = "QISPCLSDK_InitOpenCLContext";
    if (!key)
        return INVALID_PARAM;
    DiagMsg("InitOpenCLContext Start", kFunc, __LINE__);
    IspResult result = SUCCESS;
    {
        qv::MutexLock lock(g_contextLock);
        if (__cl_context_info__* found = FindEntryLocked(key->platform_type, key->device_type)) {
            DiagReport(Printf("MSG: Context Found, Increase Retain Count from %u to %u", found->retain_count,
                              found->retain_count + 1),
                       3);
            ++found->retain_count;
        } else if (key->platform_type >= 0 && key->platform_type <= 2 && key->device_type >= 0 &&
                   key->device_type <= 2) {
            // Built outside the list and added only when complete. If a step fails, the unique_ptr
            // releases whatever the entry already holds and the registry stays as it was.
            auto entry = std::make_unique<__cl_context_info__>();
            if (!SetupOpenCL(*entry, key->platform_type, ClDeviceTypeOf(key->device_type))) {
                DiagErr("SetupOpenCL fail", kFunc, __LINE__);
                result = CL_ERROR;
            } else {
                DiagMsg("SetupOpenCL Success", kFunc, __LINE__);
                if (!CreateAndBuildProgram(*entry)) {
                    DiagErr("Build OpenCL fail", kFunc, __LINE__);
                    result = CL_ERROR;
                } else {
                    DiagMsg("CreateAndBuildProgram Success", kFunc, __LINE__);
                    // Stores the key's own numbers, not the OpenCL bits, because FindEntryLocked
                    // compares with those.
                    entry->device_info.platform_type = key->platform_type;
                    entry->device_info.device_type = key->device_type;
                    entry->retain_count = 1;
                    // The registry takes ownership here; entry is null afterwards, so its fields
                    // have to be set before this line.
                    g_contexts.push_back(std::move(entry));
                    DiagReport("CL Context, Retain Count Set 1", 3);
                }
            }
        }
    }
    DiagMsg("InitOpenCLContext Finish", kFunc, __LINE__);
    return result;
}

// Undoes one InitOpenCLContext. After two calls for a key the count is 2: the first destroy leaves
// 1, the second removes the entry. A key that is not registered is only logged and still gives
// SUCCESS.
IspResult DestroyOpenCLContext(const __qv_camera_isp_cl_context_configuration__* key) {
    static constexpr const char* kFunc = "QISPCLSDK_DestroyOpenCLContext";
    if (!key)
        return INVALID_PARAM;
    DiagMsg("DestroyOpenCLContext Start", kFunc, __LINE__);
    {
        qv::MutexLock lock(g_contextLock);
        // Searches by itself and not through FindEntryLocked, because erase needs an iterator.
        auto it = std::find_if(g_contexts.begin(), g_contexts.end(), [&](const auto& e) {
            return e->device_info.platform_type == key->platform_type && e->device_info.device_type == key->device_type;
        });
        if (it == g_contexts.end()) {
            DiagMsg("Context Not Found", kFunc, __LINE__);
        } else {
            DiagReport(Printf("MSG: Context Found, Decrese Retain Count from %u to %u", (*it)->retain_count,
                              (*it)->retain_count - 1),
                       3);
            if (--(*it)->retain_count == 0)
                g_contexts.erase(it); // releases program, devices and context
        }
    }
    DiagMsg("DestroyOpenCLContext Finish", kFunc, __LINE__);
    return SUCCESS;
}

// Adds up the devices of the three types on every platform, also platforms of unknown type.
// GetCLDeviceInfoList walks the same platforms and types, so the result is the array size it
// needs. On failure *count is not written.
IspResult GetCLDeviceCounts(int* count) {
    if (!count)
        return INVALID_PARAM;
    try {
        std::vector<cl::Platform> platforms;
        cl::Platform::get(&platforms);
        // Summed in a wider type and then capped at the largest int, so the result cannot turn
        // negative.
        long long total = 0;
        for (const auto& p : platforms)
            for (const auto& t : kDeviceTypes)
                total += CountDevices(p, t.type);
        *count = static_cast<int>(std::min<long long>(total, 0x7fffffff));
        return SUCCESS;
    } catch (const cl::Error& e) {
        DiagClErr(e.what(), e.err(), "QISPCLSDK_GetCLDeviceCounts", __LINE__);
        return CL_ERROR;
    }
}

// Lists devices by platform and then by device type, up to the caller's count. With *count at 2
// and three devices found, the first two are written.
IspResult GetCLDeviceInfoList(__qv_camera_isp_cl_device_information__* list, int* count) {
    // The caller's array holds *count records: never write more.
    if (!count || *count < 0 || (!list && *count > 0))
        return INVALID_PARAM;
    // Collected here first, so an OpenCL error halfway leaves the caller's array untouched.
    std::vector<__qv_camera_isp_cl_device_information__> records;
    try {
        std::vector<cl::Platform> platforms;
        cl::Platform::get(&platforms);
        for (const auto& p : platforms) {
            // An unknown platform gives -1; its devices are listed all the same.
            const int platformType = PlatformTypeOfName(p.getInfo<CL_PLATFORM_NAME>());
            for (int t = 0; t < 3; ++t)
                for (const auto& d : DevicesOf(p, kDeviceTypes[t].type)) {
                    // Zeroed first: the copy below takes at most one byte less than the name
                    // field, so the name is always terminated and its rest is zero.
                    __qv_camera_isp_cl_device_information__ r{};
                    r.platform_type = platformType;
                    r.device_type = t;
                    const std::string name = d.getInfo<CL_DEVICE_NAME>();
                    std::memcpy(r.device_name, name.c_str(), std::min(name.size(), sizeof r.device_name - 1));
                    records.push_back(r);
                }
        }
    } catch (const cl::Error& e) {
        DiagClErr(e.what(), e.err(), "QISPCLSDK_GetCLDeviceInfoList", __LINE__);
        return CL_ERROR;
    }
    // The count bounds the records written and is left as the caller gave it.
    const std::size_t n = std::min(records.size(), static_cast<std::size_t>(*count));
    // Skips the copy for zero records, since list may then be null and memcpy must not be given a
    // null pointer.
    if (n)
        std::memcpy(list, records.data(), n * sizeof(__qv_camera_isp_cl_device_information__));
    return SUCCESS;
}

// Gives the caller its own references, taken under the lock. If DestroyOpenCLContext erases the
// entry later, the OpenCL objects live on until the copy is gone too. On false, out is unchanged.
bool CopyContextEntry(int platformType, int deviceType, __cl_context_info__& out) {
    qv::MutexLock lock(g_contextLock);
    const __cl_context_info__* e = FindEntryLocked(platformType, deviceType);
    if (!e || e->retain_count == 0)
        return false;
    out = *e; // the wrapper copies retain every handle
    return true;
}

// Returns -1 for a key without an entry.
int ContextRetainCount(int platformType, int deviceType) {
    qv::MutexLock lock(g_contextLock);
    const __cl_context_info__* e = FindEntryLocked(platformType, deviceType);
    return e ? static_cast<int>(e->retain_count) : -1;
}

// Returns a pointer to a constant string that the caller must not free, or null for a type outside
// 0 to 2.
const char* PlatformTitle(int platformType) {
    return (platformType >= 0 && platformType <= 2) ? kPlatformTitle[platformType] : nullptr;
}

} // namespace qvcl
