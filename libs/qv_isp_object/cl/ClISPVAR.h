// The OpenCL engine object: the CPU engine's host state plus a context copy, a queue, the kernels and
// device buffers for every image, table and partial result.
#pragma once

#include "ClContextRegistry.h"
#include "ClImageSignalProcessingBuffer.h"
#include "qv_isp_object/IspTypes.h"

#include <array>
#include <cstdint>
#include <memory>

class ISPVAR; // the CPU engine object: configuration, settings, tables and the host computations

namespace qvcl {

// Kernels in the order they are created.
enum KernelId : int {
    // Enumerators count up from 0, so each value doubles as a kernel's slot in m_kernels.
    // Inserting or moving one shifts the slots after it, and the creation order must change with
    // it.
    kRaw2Temp,
    kGrey2Palette16,
    kGrey2Palette24,
    kGrey2Palette32,
    kLinearAGC,
    kPEAGC,
    kHDDE,
    kVDDE,
    kBoxBlur,
    kSharpeningFilter,
    kTempCorr,
    kMirrorFlip,
    kGreyLevelValue,
    kDrawIsotherm,
    kReduce,
    kReduceMin,
    kReduceMax,
    kReduceROI,
    kReduceMinMaxPos,
    kReduceMeanStdev,
    kHistogram,
    kHistogramROI,
    kHistogramROI_PE,
    kHistogramDistribute_PE,
    kParallelMin,
    kParallelMin_PE,
    kPrescan,
    kPrescan_addsum,
    kHistogramGreyLevelValue,
    kAvg2D,
    kVar2D,
    kGfStep1,
    kGfStep2,
    kHadamardProduct,
    kPDDEStep1,
    kPDDEStep2,
    // Must stay last: its value, 36 here, equals the number of kernels before it and sizes
    // m_kernels.
    kKernelCount
};

// Shares its name with the global CPU class. Inside this namespace a plain ISPVAR means this
// class, so the host type has to be written ::ISPVAR.
class ISPVAR {
public:
    static constexpr int kClasses = 16384;      // plateau-equalisation classes
    // OpenCL 1.x requires an explicit local size to divide the global size, so with 64 a launch
    // over 1000 items would need a global size of 1024.
    static constexpr int kGroupSize = 64;       // work-group of the statistics reductions
    static constexpr int kProfileValues = 3200; // profile staging buffer

    ISPVAR();
    ISPVAR(const ISPVAR&) = delete;
    ISPVAR& operator=(const ISPVAR&) = delete;
    // Only declared here because ::ISPVAR is incomplete in this header; the unique_ptr can delete
    // it only where the full type is visible.
    ~ISPVAR();

    // Binds the context of the configuration's (platform, device type), creates queue, kernels and buffers.
    IspResult init(const __qv_camera_isp_initial_configuration__& config);

    ::ISPVAR& Host() { return *m_host; }

    // The image pointer is non-const and there is no separate output, so the result comes back
    // through the caller's own memory. TempCorr, BoxBlur and SharpeningFilter have the same shape,
    // while Raw2Temp reads one array and writes another.
    IspResult MirrorFlip(std::uint16_t* raw, int mirror, int flip);
    IspResult Raw2Temp(float* temp, const std::uint16_t* raw, int range);
    IspResult TempCorr(float* temp, const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range);
    IspResult BoxBlur(float* temp, int radius);
    IspResult SharpeningFilter(float* temp);
    IspResult GetPalettedImage(std::uint8_t* bitmap, const std::uint8_t* grey);
    IspResult GetIsoImage(std::uint8_t* bitmap, const std::uint8_t* paletted32, const float* temp,
                          const std::uint8_t* grey);
    IspResult SetPalette(const __qv_camera_isp_sdk_palette_config_param__* palette);
    IspResult GetROIPropty(__qv_camera_isp_sdk_roi_config_param__* out, int index) const;
    IspResult SetROIPropty(const __qv_camera_isp_sdk_roi_config_param__* roi, int index);
    IspResult GetROIMask(std::uint32_t* mask) const;
    IspResult GetGreyImage(std::uint8_t* grey, float* table, const float* temp,
                           const __qv_camera_isp_sdk_agc_config_param__* agc);
    IspResult GetROIStats(__qv_camera_isp_sdk_roi_statistics__* out, const float* temp, int index);
    IspResult GetHistogram(int* bins, float* edges, const float* temp,
                           const __qv_camera_isp_sdk_histogram_config__* request);
    IspResult GetProfilePlot(float* values, int* count, const float* temp,
                             const __qv_camera_isp_sdk_profile_plot_config__* request);

    std::int32_t m_nReady = 0;
    std::int32_t m_nLastResult = 0;
    void* m_pOwner = nullptr;
    std::uint64_t m_nHandle = 0;

private:
    int Width() const;
    int Height() const;
    // Recomputed on each call as a plain int product, for example 640 x 480 gives 307200; the
    // dimensions must keep it within int range.
    int Pixels() const { return Width() * Height(); }
    int Groups() const;

    bool CreateKernel();
    // An exception escaping a noexcept function ends the process through std::terminate, so
    // failures have to be handled inside.
    void DeleteKernel() noexcept; // runs in the destructor
    IspResult CreateBuffers();

    // Binds the arguments in order and enqueues; an empty launch does nothing. OpenCL failures give KERNEL_FAIL.
    template <typename... Args>
    IspResult Launch(KernelId id, const char* method, int line, const cl::NDRange& offset, const cl::NDRange& global,
                     const cl::NDRange& local, const Args&... args);

    IspResult LinearAGC(const char* method);
    IspResult PEAGC(const char* method, const __qv_camera_isp_sdk_agc_config_param__& agc);
    IspResult DDE(const __qv_camera_isp_sdk_agc_config_param__& agc);

    // Sole owner of the host engine. Members are destroyed in reverse order of declaration, so it
    // outlives the OpenCL objects and buffers below.
    std::unique_ptr<::ISPVAR> m_host;

    // Passed by reference to the buffers' Init, read and write methods, which take the context,
    // queue and transfers from it. Its queue must exist before a non-empty buffer is initialised,
    // since Init ends with an upload.
    __cl_context_info__ m_record; // the registry entry's copy; its queue is the object's queue
    cl::Context m_context;
    std::vector<cl::Device> m_devices;
    cl::CommandQueue m_queue;
    cl::Program m_program;
    // Indexed by KernelId. Declared after the program, queue and context, so the kernels are
    // released before them.
    std::array<cl::Kernel, kKernelCount> m_kernels;

    __image_signal_processing_buffer__<std::uint16_t> m_RawBuf;
    __image_signal_processing_buffer__<std::uint16_t> m_MirroredBuf;
    __image_signal_processing_buffer__<std::uint8_t> m_GreyBuf;
    // A double on the device needs double-precision support there. A float would hold whole
    // numbers exactly only up to 16777216.
    __image_signal_processing_buffer__<double> m_SumTableBuf;
    __image_signal_processing_buffer__<float> m_BlurWeightBuf;
    __image_signal_processing_buffer__<float> m_ScratchBuf;
    __image_signal_processing_buffer__<std::uint8_t> m_PaletteBuf;
    __image_signal_processing_buffer__<std::uint8_t> m_PalettedBuf;
    __image_signal_processing_buffer__<float> m_TempBuf;
    // Four independent buffers, each with its own host array and device memory, so each needs its
    // own Init.
    __image_signal_processing_buffer__<float> m_RangeBuf[4];
    __image_signal_processing_buffer__<float> m_GreyTableBuf;
    __image_signal_processing_buffer__<std::uint8_t> m_IsoBuf;
    __image_signal_processing_buffer__<float> m_GroupMinBuf;
    __image_signal_processing_buffer__<float> m_GroupMaxBuf;
    __image_signal_processing_buffer__<int> m_GroupMinIdxBuf;
    __image_signal_processing_buffer__<int> m_GroupMaxIdxBuf;
    __image_signal_processing_buffer__<float> m_GroupSumBuf;
    __image_signal_processing_buffer__<double> m_GroupSquareBuf;
    __image_signal_processing_buffer__<int> m_GroupCountBuf;
    // Valid indices are 0 to 19, and each entry is initialised separately. The signed char element
    // matches a one-byte cl_char in a kernel.
    __image_signal_processing_buffer__<signed char> m_RoiMaskBuf[20];
    __image_signal_processing_buffer__<int> m_HistBuf;
    __image_signal_processing_buffer__<float> m_ProfileBuf;
    __image_signal_processing_buffer__<int> m_CdfBuf;
    __image_signal_processing_buffer__<int> m_BlockSumBuf;
    __image_signal_processing_buffer__<int> m_ScannedBlockSumBuf;
    __image_signal_processing_buffer__<int> m_ZeroBlockBuf;

    std::int32_t m_nBlurRadius = 0;
};

} // namespace qvcl
