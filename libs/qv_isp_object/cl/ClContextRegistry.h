// Process-wide registry of OpenCL contexts keyed by (platform type, device type), with retain counts,
// plus platform selection, program build and the device queries.
#pragma once

#include "ClHeaders.h"
#include "ClTransferCheck.h"
#include "qv_isp_object/IspTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One registry entry. Engine objects keep a copy whose handles hold their own references.
struct __cl_context_info__ {
    std::uint32_t retain_count = 0;
    cl::Context context;
    std::vector<cl::Device> devices;
    cl::Program program;
    cl::CommandQueue queue;                         // empty in the registry; an engine object's copy gets its own
    std::shared_ptr<qvcl::TransferCheck> transfers; // the queue's, with it; none: not recorded
    __qv_camera_isp_cl_device_information__ device_info{};
};

namespace qvcl {

using IspResult = __qv_camera_isp_sdk_error_code__;

// Platform names that stand for each platform type. Type 0 also takes the portable CPU runtime.
bool PlatformTypeMatches(const std::string& platformName, int platformType);
bool PlatformNameContains(const cl::Platform& platform, const char* name);
// Index of the platform a type selects among platform names: the last one that matches, -1 for none.
int LastMatchingPlatform(const std::vector<std::string>& names, int platformType);
// Platform type of a platform name, or -1 when it is none of the known vendors.
int PlatformTypeOfName(const std::string& platformName);
// "Intel", "NVIDIA" or "AMD" for 0..2, null otherwise.
const char* PlatformTitle(int platformType);
// OpenCL device type of a device type 0..2, 0 for anything else.
cl_device_type ClDeviceTypeOf(int deviceType);

// Picks the platform of the type and writes the device report; a null platform when none qualifies.
cl::Platform SelectCLPlatform(int platformType, cl_device_type deviceType);
bool SetupOpenCL(__cl_context_info__& entry, int platformType, cl_device_type deviceType);
// Builds the given source (the embedded kernel program when null) on the entry's context.
bool CreateAndBuildProgram(__cl_context_info__& entry, const char* source = nullptr, std::size_t size = 0);

IspResult InitOpenCLContext(const __qv_camera_isp_cl_context_configuration__* key);
IspResult DestroyOpenCLContext(const __qv_camera_isp_cl_context_configuration__* key);
IspResult GetCLDeviceCounts(int* count);
IspResult GetCLDeviceInfoList(__qv_camera_isp_cl_device_information__* list, int* count);

// Copies the entry of the pair with every handle retained; false when there is none or it is being released.
bool CopyContextEntry(int platformType, int deviceType, __cl_context_info__& out);
// Retain count of the pair's entry, -1 when there is none.
int ContextRetainCount(int platformType, int deviceType);

} // namespace qvcl
