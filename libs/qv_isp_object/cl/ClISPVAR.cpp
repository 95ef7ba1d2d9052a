// The OpenCL engine object: initialisation, kernel launchers and the operations that finish on the host.
#include "ClISPVAR.h"

#include "ClDiag.h"
#include "ISPVAR.h"
#include "IspDebug.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace qvcl {
namespace {

// Runs the image operations of one engine object on an OpenCL device, while a CPU engine object,
// m_host, keeps the settings, range tables and ROI masks. init must succeed first: it copies the
// registry entry, makes the queue, kernels and buffers, and uploads the range tables. An operation
// then checks its arguments, writes the caller's data to device buffers, launches kernels and
// reads the result back. The buffers and kernel objects are shared by the operations, so two calls
// on one object must not overlap; the exported interface holds a lock per object for this.
constexpr const char* kKernelNames[kKernelCount] = {"Raw2Temp",
                                                    "Grey2Palette16",
                                                    "Grey2Palette24",
                                                    "Grey2Palette32",
                                                    "LinearAGC",
                                                    "PEAGC",
                                                    "HDDE",
                                                    "VDDE",
                                                    "BoxBlur",
                                                    "SharpeningFilter",
                                                    "TempCorr",
                                                    "MirrorFlip",
                                                    "GreyLevelValue",
                                                    "DrawIsotherm",
                                                    "Reduce",
                                                    "ReduceMin",
                                                    "ReduceMax",
                                                    "ReduceROI",
                                                    "ReduceMinMaxPos",
                                                    "ReduceMeanStdev",
                                                    "Histogram",
                                                    "HistogramROI",
                                                    "HistogramROI_PE",
                                                    "HistogramDistribute_PE",
                                                    "ParallelMin",
                                                    "ParallelMin_PE",
                                                    "Prescan",
                                                    "Prescan_addsum",
                                                    "HistogramGreyLevelValue",
                                                    "Avg2D",
                                                    "Var2D",
                                                    "GfStep1",
                                                    "GfStep2",
                                                    "HadamardProduct",
                                                    "PDDEStep1",
                                                    "PDDEStep2"};

// Prescan is launched with one item per two classes in groups of 64, which makes 128 classes a
// block; its 512 bytes of local memory hold 128 four-byte values.
constexpr int kScanBlocks = 128; // blocks of 128 classes in the two-level scan

// Guards direct indexing of m_RoiMaskBuf, which has no check of its own.
bool ValidRoiIndex(int index) {
    return index >= 0 && index < QV_ISP_ROI_COUNT;
}

// True when some dimension is zero, as for an image without pixels. A null range has no dimensions
// and counts as not empty.
bool Empty(const cl::NDRange& r) {
    for (cl_uint i = 0; i < r.dimensions(); ++i)
        if (r.get()[i] == 0)
            return true;
    return false;
}

// Gives Launch the cl::Buffer inside the host and device pair, so that setArg binds the memory
// object and not the wrapper struct.
const cl::Buffer& Dev(const auto& buffer) {
    return buffer.device;
}

} // namespace

ISPVAR::ISPVAR() = default;

// Must not throw, so handles go through ReleaseQuietly. The queue is referenced twice, by m_queue
// and by the copy in m_record, and both references have to be dropped.
ISPVAR::~ISPVAR() {
    DeleteKernel();
    m_host.reset(); // frees the host tables and masks: "Memory Release Finish"
    ReleaseQuietly(m_queue);
    ReleaseQuietly(m_record.queue);
}

// Zero until m_host exists, so a size query before init does not dereference null.
int ISPVAR::Width() const {
    return m_host ? m_host->Width() : 0;
}
int ISPVAR::Height() const {
    return m_host ? m_host->Height() : 0;
}
// Rounds up to whole work groups: with groups of 64, 100 pixels give (100 + 63) / 64 = 2. The
// minimum of 1 keeps the per-group buffers from having zero length for an empty image.
int ISPVAR::Groups() const {
    return std::max(1, (Pixels() + kGroupSize - 1) / kGroupSize);
}

// Brings the object up in a fixed order: host object, registry entry, queue, kernels, host tables,
// buffers, range upload. Later steps use what earlier ones made, above all CreateBuffers, which
// needs the image size that Initialize sets. A failure returns at once with m_nReady at 0 and the
// code in m_nLastResult; what was already made is released by the destructor.
IspResult ISPVAR::init(const __qv_camera_isp_initial_configuration__& config) {
    static constexpr const char* kFunc = "ISPVAR::init";
    const auto fail = [this](IspResult r) {
        m_nReady = 0;
        m_nLastResult = r;
        return r;
    };
    // The leading :: selects the CPU engine's class; plain ISPVAR here would mean this one.
    m_host.reset(new (std::nothrow)::ISPVAR());
    if (!m_host)
        return fail(ISP_ERROR);

    try {
        // The copy retains its handles, so they stay valid for this object even when the registry
        // drops its entry.
        if (!CopyContextEntry(config.device.platform_type, config.device.device_type, m_record))
            return fail(CL_ERROR);
        m_context = m_record.context;
        m_devices = m_record.devices;
        m_program = m_record.program;
        if (m_devices.empty())
            return fail(CL_ERROR);

        // One byte longer than the field and zero filled, so a name that uses the whole field is
        // still terminated.
        char name[sizeof config.device.device_name + 1] = {};
        std::memcpy(name, config.device.device_name, sizeof config.device.device_name);
        // An empty name means the first device of the context. Otherwise the name must match
        // exactly, and the first of several equal names is taken.
        cl::Device device = m_devices.front();
        if (name[0] != '\0') {
            const auto it = std::find_if(m_devices.begin(), m_devices.end(),
                                         [&](const cl::Device& d) { return d.getInfo<CL_DEVICE_NAME>() == name; });
            if (it == m_devices.end()) {
                DiagErr("Device not found", kFunc, __LINE__);
                return fail(CL_ERROR);
            }
            device = *it;
        }
        cl_int err = CL_SUCCESS;
        // No out-of-order flag is passed, so commands run in the order they are enqueued. The
        // operations rely on this: they chain kernels through shared buffers without events.
        cl_command_queue queue = clCreateCommandQueue(m_context(), device(), CL_QUEUE_PROFILING_ENABLE, &err);
        AdoptOrThrow(m_queue, queue, err, "clCreateCommandQueue");
        // The buffers are handed m_record and not m_queue, so the queue must be in the record
        // before CreateBuffers runs.
        m_record.queue = m_queue;
        m_record.transfers = std::make_shared<TransferCheck>();
    } catch (const cl::Error& e) {
        DiagClErr(e.what(), e.err(), kFunc, __LINE__);
        return fail(CL_ERROR);
    }

    // Needs the program copied into m_program above.
    if (!CreateKernel())
        return fail(CL_ERROR);

    // Configuration copy, image size, range tables and radiance tables, exactly as the CPU engine builds them.
    const IspResult built = m_host->Initialize(config);
    // The host's own code is passed on, so a caller can tell a bad configuration from an OpenCL
    // failure.
    if (built != SUCCESS)
        return fail(built);

    if (const IspResult r = CreateBuffers(); r != SUCCESS)
        return fail(r);

    // A range that the host does not have is skipped. This loop is the one place that uploads
    // range tables, so a later change to a host table would also need a write to its device
    // buffer.
    for (int j = 0; j < 4; ++j) {
        if (!m_host->Range(j))
            continue;
        // The size comes from the host table, so that table must not outgrow the 65536 entries
        // CreateBuffers gives each range buffer.
        std::memcpy(m_RangeBuf[j].data, m_host->m_Range[j].table, sizeof m_host->m_Range[j].table);
        if (const IspResult r = m_RangeBuf[j].WriteBuf(m_record, true); r != SUCCESS)
            return fail(r);
    }
    // Set last, so a ready object has its kernels, buffers and range tables in place.
    m_nReady = 1;
    m_nLastResult = SUCCESS;
    return SUCCESS;
}

// Stops at the first kernel that cannot be made and logs it. Kernels made before it stay in
// m_kernels and are released by DeleteKernel.
bool ISPVAR::CreateKernel() {
    try {
        for (int i = 0; i < kKernelCount; ++i) {
            cl_int err = CL_SUCCESS;
            // Launch picks a kernel by its KernelId, so kKernelNames must list the names in the
            // order of that enum. Inserting a name in one place alone would run the wrong kernels.
            cl_kernel kernel = clCreateKernel(m_program(), kKernelNames[i], &err);
            AdoptOrThrow(m_kernels[i], kernel, err, "clCreateKernel");
        }
    } catch (const cl::Error& e) {
        DiagClErr(e.what(), e.err(), "ISPVAR::CreateKernel", __LINE__);
        return false;
    }
    return true;
}

// ReleaseQuietly leaves each wrapper empty, so a second call finds nothing to release.
void ISPVAR::DeleteKernel() noexcept {
    for (auto& k : m_kernels)
        ReleaseQuietly(k);
    try {
        DiagMsg("Delete Kernel Success", "ISPVAR::DeleteKernel", __LINE__);
    } catch (...) { // a line that cannot be written is lost; the release goes on
    }
}

// Allocates the device buffers for the size Width() and Height() report, so it has to follow the
// host's Initialize. Returns the first failure, or SUCCESS.
IspResult ISPVAR::CreateBuffers() {
    const int w = Width(), h = Height(), g = Groups();
    __cl_context_info__& e = m_record;
    IspResult r = SUCCESS;
    // Once one Init has failed, r keeps that code and the remaining calls do nothing, which saves
    // a check after each line.
    const auto make = [&](auto& buffer, int bw, int bh) {
        if (r == SUCCESS)
            r = buffer.Init(e, bw, bh);
    };
    make(m_RawBuf, w, h);
    make(m_MirroredBuf, w, h);
    make(m_GreyBuf, w, h);
    make(m_SumTableBuf, w, h);
    make(m_BlurWeightBuf, w, h);
    // Shared work space: the sharpening source, an output of the second scan in PEAGC and the
    // intermediate image of DDE. Its contents do not last from one of these to the next.
    make(m_ScratchBuf, w, h);
    make(m_PaletteBuf, 768, 1);
    // Sized for four bytes per pixel, the deepest format; 16 and 24 bit images use the front part.
    make(m_PalettedBuf, 4 * w, h);
    make(m_TempBuf, w, h);
    // One entry for each possible 16-bit raw value.
    for (auto& b : m_RangeBuf)
        make(b, 65536, 1);
    // 256 grey steps have 257 limits.
    make(m_GreyTableBuf, 257, 1);
    make(m_IsoBuf, 4 * w, h);
    // Holds one partial result per work group for GetROIStats. GetGreyImage and GetHistogram also
    // use element 0 of this buffer and of m_GroupMaxBuf to pass the temperature span to the
    // kernels.
    make(m_GroupMinBuf, g, 1);
    make(m_GroupMaxBuf, g, 1);
    make(m_GroupMinIdxBuf, g, 1);
    make(m_GroupMaxIdxBuf, g, 1);
    make(m_GroupSumBuf, g, 1);
    make(m_GroupSquareBuf, g, 1);
    make(m_GroupCountBuf, g, 1);
    for (auto& b : m_RoiMaskBuf)
        make(b, w, h);
    make(m_HistBuf, kClasses, 1);
    make(m_ProfileBuf, kProfileValues, 1);
    make(m_CdfBuf, kClasses, 1);
    make(m_BlockSumBuf, 256, 1);
    make(m_ScannedBlockSumBuf, 256, 1);
    // Copied over m_HistBuf before each histogram, so no kernel may use it as an output.
    make(m_ZeroBlockBuf, kClasses, 1);
    return r;
}

// Binds the arguments in the order given and enqueues the kernel. It does not wait: SUCCESS means
// the launch was accepted, and results are there after a later blocking read. Scalars are bound
// with the size of their C++ type, which is why callers cast to cl_int or cl_ushort to match the
// kernel's parameters. An OpenCL error is logged under the caller's method name and line and
// becomes KERNEL_FAIL.
template <typename... Args>
IspResult ISPVAR::Launch(KernelId id, const char* method, int line, const cl::NDRange& offset,
                         const cl::NDRange& global, const cl::NDRange& local, const Args&... args) {
    // OpenCL 1.2 rejects a global size of zero, so an empty image counts as done.
    if (Empty(global))
        return SUCCESS;
    try {
        cl::Kernel& k = m_kernels[id];
        cl_uint i = 0;
        (k.setArg(i++, args), ...);
        m_queue.enqueueNDRangeKernel(k, offset, global, local);
    } catch (const cl::Error& e) {
        DiagClErr(e.what(), e.err(), method, line);
        return KERNEL_FAIL;
    }
    return SUCCESS;
}

// A step's result: the first one that is not SUCCESS ends the operation.
#define QV_TRY(expr)                                                                                                   \
    do {                                                                                                               \
        const IspResult qv_r_ = (expr);                                                                                \
        if (qv_r_ != SUCCESS)                                                                                          \
            return qv_r_;                                                                                              \
    } while (0)

// Source and target are separate buffers, because a moved pixel would otherwise overwrite one that
// is still to be read. The caller's array is replaced by the final read.
IspResult ISPVAR::MirrorFlip(std::uint16_t* raw, int mirror, int flip) {
    if (!raw)
        return INVALID_PARAM;
    QV_TRY(m_RawBuf.WriteBufDirect(m_record, raw));
    QV_TRY(Launch(kMirrorFlip, "ISPVAR::MirrorFlip", __LINE__, cl::NullRange, cl::NDRange(Width(), Height()),
                  cl::NullRange, Dev(m_MirroredBuf), Dev(m_RawBuf), cl_int(mirror), cl_int(flip)));
    return m_MirroredBuf.ReadBufDirect(m_record, raw);
}

IspResult ISPVAR::Raw2Temp(float* temp, const std::uint16_t* raw, int range) {
    if (!temp || !raw)
        return INVALID_PARAM;
    // Checked before m_RangeBuf is indexed. Range 4, for example, yields an image of zeros and
    // SUCCESS.
    if (range < 0 || range > 3) {
        std::fill(temp, temp + Pixels(), 0.0f);
        return SUCCESS;
    }
    const IspRangeTable* r = m_host->Range(range);
    // When the host has no such range, both raw limits are passed as 0.
    const cl_ushort r0 = r ? r->rawLow : 0, r1 = r ? r->rawHigh : 0;
    QV_TRY(m_RawBuf.WriteBufDirect(m_record, raw));
    QV_TRY(Launch(kRaw2Temp, "ISPVAR::Raw2Temp", __LINE__, cl::NullRange, cl::NDRange(Width(), Height()), cl::NullRange,
                  Dev(m_TempBuf), Dev(m_RawBuf), Dev(m_RangeBuf[range]), r0, r1));
    return m_TempBuf.ReadBufDirect(m_record, temp);
}

// Corrects temp in place: m_TempBuf is written, changed by the kernel and read back into the same
// array.
IspResult ISPVAR::TempCorr(float* temp, const __qv_camera_isp_sdk_thermal_correction_information__* corr, int range) {
    if (!temp || !corr)
        return INVALID_PARAM;
    const float e = corr->emissivity, tau = corr->transmission;
    // The upper limit 1.0 is accepted and 0 is refused, for both factors.
    if (e <= 0.0f || e > 1.0f || tau <= 0.0f || tau > 1.0f)
        return INVALID_CORR_INFO;
    const IspRangeTable* r = m_host->Range(range);
    const float t0 = r ? r->tempLow : 0.0f, t1 = r ? r->tempHigh : 0.0f;
    QV_TRY(m_TempBuf.WriteBufDirect(m_record, temp));
    QV_TRY(Launch(kTempCorr, "ISPVAR::TempCorr", __LINE__, cl::NullRange, cl::NDRange(Width(), Height()), cl::NullRange,
                  Dev(m_TempBuf), e, tau, corr->ambient_temp, corr->offset, t0, t1));
    return m_TempBuf.ReadBufDirect(m_record, temp);
}

// Blurs through a summed-area table: the host builds running sums, and with them the sum of a box
// follows from its four corners, so the kernel's work need not grow with the radius. A weight per
// pixel turns the sum into a mean.
IspResult ISPVAR::BoxBlur(float* temp, int radius) {
    if (!temp)
        return INVALID_PARAM;
    if (radius < 1)
        return SUCCESS;
    const int w = Width(), h = Height();
    // The weights depend on the radius and the image size, and the size is fixed by init, so they
    // are rebuilt and uploaded when the radius differs from the last one.
    if (radius != m_nBlurRadius) {
        for (int y = 0; y < h; ++y) {
            // The box is clipped at the image edge and the weight counts the pixels left. With
            // radius 2 in a 640 by 480 image, the corner has 3 rows and 3 columns, so its weight
            // is 1/9; an inner pixel has 5 by 5 and gets 1/25.
            const int rows = std::min(y + radius, h - 1) - std::max(y - radius, 0) + 1;
            for (int x = 0; x < w; ++x) {
                const int columns = std::min(x + radius, w - 1) - std::max(x - radius, 0) + 1;
                m_BlurWeightBuf.data[static_cast<std::size_t>(y) * w + x] = 1.0f / static_cast<float>(columns * rows);
            }
        }
        m_nBlurRadius = radius;
        QV_TRY(m_BlurWeightBuf.WriteBuf(m_record, true));
    }
    // Double, because the last entries add up the whole image and float would lose the small
    // differences between them.
    double* s = m_SumTableBuf.data;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each entry is the sum of the rectangle from the top left to this pixel: value + left
            // + above - above left, the last because both neighbours contain it. For rows 1 2 and
            // 3 4 the table is 1 3 and 4 10, where 10 = 4 + 4 + 3 - 1.
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            double v = temp[i];
            if (x > 0)
                v += s[i - 1];
            if (y > 0)
                v += s[i - w];
            if (x > 0 && y > 0)
                v -= s[i - w - 1];
            s[i] = v;
        }
    QV_TRY(m_SumTableBuf.WriteBuf(m_record, false));
    QV_TRY(Launch(kBoxBlur, "ISPVAR::BoxBlur", __LINE__, cl::NullRange, cl::NDRange(w, h), cl::NullRange,
                  Dev(m_TempBuf), Dev(m_SumTableBuf), Dev(m_BlurWeightBuf), cl_int(radius)));
    return m_TempBuf.ReadBufDirect(m_record, temp);
}

IspResult ISPVAR::SharpeningFilter(float* temp) {
    if (!temp)
        return INVALID_PARAM;
    if (Width() < 3 || Height() < 3)
        return SUCCESS; // border only: nothing to sharpen
    // The image is uploaded twice: the scratch copy stays unchanged as the source of neighbours,
    // while m_TempBuf is written.
    QV_TRY(m_ScratchBuf.WriteBufDirect(m_record, temp));
    QV_TRY(m_TempBuf.WriteBufDirect(m_record, temp));
    // Offset 1,1 and a size smaller by 2 leave out the outermost pixels, which keep their input
    // value from the upload. A 640 by 480 image launches 638 by 478 items.
    QV_TRY(Launch(kSharpeningFilter, "ISPVAR::SharpeningFilter", __LINE__, cl::NDRange(1, 1),
                  cl::NDRange(Width() - 2, Height() - 2), cl::NullRange, Dev(m_TempBuf), Dev(m_ScratchBuf)));
    return m_TempBuf.ReadBufDirect(m_record, temp);
}

// The configured depth picks the kernel and the output size. For a depth other than 16, 24 or 32
// it logs the value and returns before touching bitmap or the device. Colours come from
// m_PaletteBuf, the device copy that SetPalette uploads.
IspResult ISPVAR::GetPalettedImage(std::uint8_t* bitmap, const std::uint8_t* grey) {
    if (!bitmap || !grey)
        return INVALID_PARAM;
    const int bpp = m_host->m_PaletteCfg.bits_per_pixel;
    KernelId id;
    const char* method;
    switch (bpp) {
    case 16:
        id = kGrey2Palette16;
        method = "ISPVAR::Grey2Palette16";
        break;
    case 24:
        id = kGrey2Palette24;
        method = "ISPVAR::Grey2Palette24";
        break;
    case 32:
        id = kGrey2Palette32;
        method = "ISPVAR::Grey2Palette32";
        break;
    default: ISP_LOG_ERROR_VALUE("Invalid Bits Pixel", bpp, "ISPVAR::GetPalettedImage"); return INVALID_BITS_PIXEL;
    }
    QV_TRY(m_GreyBuf.WriteBufDirect(m_record, grey));
    QV_TRY(Launch(id, method, __LINE__, cl::NullRange, cl::NDRange(Width(), Height()), cl::NullRange,
                  Dev(m_PalettedBuf), Dev(m_GreyBuf), Dev(m_PaletteBuf)));
    // Reads the used front part of the buffer: 640 by 480 at 24 bits is 921600 bytes of the
    // 1228800 allocated. A full read would run past a caller's array sized for that depth.
    return m_PalettedBuf.ReadBufPartial(m_record, bitmap, static_cast<std::size_t>(Pixels()) * (bpp / 8));
}

IspResult ISPVAR::GetIsoImage(std::uint8_t* bitmap, const std::uint8_t* paletted32, const float* temp,
                              const std::uint8_t* grey) {
    if (!bitmap || !paletted32 || !temp || !grey)
        return INVALID_PARAM;
    // The paletted image is the starting content of m_IsoBuf and the kernels draw on it, so with
    // no isotherm enabled the caller gets the input back.
    QV_TRY(m_IsoBuf.WriteBufDirect(m_record, paletted32));
    QV_TRY(m_TempBuf.WriteBufDirect(m_record, temp));
    QV_TRY(m_GreyBuf.WriteBufDirect(m_record, grey));
    // One launch per enabled isotherm, in array order, on the same buffer; the order therefore
    // decides which one is applied last where they overlap.
    for (const auto& iso : m_host->m_Isotherm) {
        if (iso.enabled == 0)
            continue;
        QV_TRY(Launch(kDrawIsotherm, "ISPVAR::GetIsoImage", __LINE__, cl::NullRange, cl::NDRange(Width(), Height()),
                      cl::NullRange, Dev(m_IsoBuf), Dev(m_GreyBuf), Dev(m_TempBuf), cl_int(iso.mode),
                      cl_int(iso.grey_low), cl_int(iso.grey_high), iso.temp_low, iso.temp_high, cl_int(iso.blue),
                      cl_int(iso.green), cl_int(iso.red)));
    }
    return m_IsoBuf.ReadBufDirect(m_record, bitmap);
}

// The host checks and applies the setting first. If it refuses, the device palette stays as it
// was; otherwise the table it produced, m_CurPalette, is uploaded for GetPalettedImage.
IspResult ISPVAR::SetPalette(const __qv_camera_isp_sdk_palette_config_param__* palette) {
    const IspResult r = m_host->SetPalette(palette);
    if (r != SUCCESS)
        return r;
    return m_PaletteBuf.WriteBufDirect(m_record, m_host->m_CurPalette);
}

IspResult ISPVAR::GetROIPropty(__qv_camera_isp_sdk_roi_config_param__* out, int index) const {
    return m_host->GetROIPropty(out, index);
}

// Does not check index itself: the access to m_RoiMask[index] relies on the host refusing a bad
// slot with a code other than the two let through here.
IspResult ISPVAR::SetROIPropty(const __qv_camera_isp_sdk_roi_config_param__* in, int index) {
    const IspResult result = m_host->SetROIPropty(in, index);
    if (result != SUCCESS && result != INVALID_ROI_TYPE)
        return result; // refused before anything changed
    // The record was stored and the mask rebuilt (or cleared for an unknown type): the device copy
    // always equals the host copy. The write blocks, as the next SetROI of the slot rewrites the host mask.
    if (const std::uint8_t* mask = m_host->m_RoiMask[index].data) {
        // The host mask is unsigned and the device buffer signed; the cast keeps the bytes as they
        // are, and both types are one byte wide.
        const IspResult written =
            m_RoiMaskBuf[index].WriteBufDirect(m_record, reinterpret_cast<const signed char*>(mask));
        if (written != SUCCESS)
            return written;
    }
    return result;
}

IspResult ISPVAR::GetROIMask(std::uint32_t* mask) const {
    return m_host->GetROIMask(mask);
}

// Expects the image in m_TempBuf and the span in element 0 of m_GroupMinBuf and m_GroupMaxBuf, as
// GetGreyImage leaves them. Fills m_GreyBuf and the 257 level limits. The method name is a
// parameter because PEAGC and DDE can also end up here.
IspResult ISPVAR::LinearAGC(const char* method) {
    QV_TRY(Launch(kLinearAGC, method, __LINE__, cl::NullRange, cl::NDRange(Width(), Height()), cl::NullRange,
                  Dev(m_GreyBuf), Dev(m_TempBuf), Dev(m_GroupMinBuf), Dev(m_GroupMaxBuf)));
    return Launch(kGreyLevelValue, method, __LINE__, cl::NullRange, cl::NDRange(257), cl::NullRange,
                  Dev(m_GreyTableBuf), Dev(m_GroupMinBuf), Dev(m_GroupMaxBuf));
}

// Histogram equalisation with a plateau: count the ROI's pixels per class, cut high counts, spread
// the cut amount, add the counts up to a running sum and map the image through it. Needs the same
// uploads as LinearAGC. The counts come from the ROI, but the mapping covers the whole image.
IspResult ISPVAR::PEAGC(const char* method, const __qv_camera_isp_sdk_agc_config_param__& agc) {
    const int n = Pixels();
    cl_int c0 = 0, cLast = 0;
    try {
        // Clears the counts of the previous call, since the histogram kernel adds to the buffer.
        m_queue.enqueueCopyBuffer(m_ZeroBlockBuf.device, m_HistBuf.device, 0, 0, kClasses * sizeof(int));
        // Lowest and highest occupied class, masked pixels below and above the span, cut total, cut classes.
        cl_uint counters[6] = {0xFFFFFFFFu, 0, 0, 0, 0, 0};
        // Made afresh for each call and released when the block ends; OpenCL keeps a released
        // buffer alive until the commands that use it have finished.
        cl::Buffer counter[6];
        for (int i = 0; i < 6; ++i) {
            cl_int err = CL_SUCCESS;
            cl_mem buffer = clCreateBuffer(m_context(), CL_MEM_READ_WRITE, sizeof(cl_uint), nullptr, &err);
            AdoptOrThrow(counter[i], buffer, err, "clCreateBuffer");
            EnqueueWrite(m_queue, m_record.transfers.get(), counter[i], true, 0, sizeof(cl_uint), &counters[i]);
        }
        QV_TRY(Launch(kHistogramROI_PE, method, __LINE__, cl::NullRange, cl::NDRange(n), cl::NullRange, Dev(m_HistBuf),
                      Dev(m_TempBuf), Dev(m_RoiMaskBuf[agc.roi_index]), Dev(m_GroupMinBuf), Dev(m_GroupMaxBuf),
                      counter[0], counter[1], counter[2], counter[3], cl_int(kClasses)));
        QV_TRY(Launch(kParallelMin_PE, method, __LINE__, cl::NullRange, cl::NDRange(kClasses), cl::NullRange,
                      Dev(m_HistBuf), counter[4], counter[5], cl_int(agc.plateau_limit)));
        for (int i = 0; i < 6; ++i)
            EnqueueRead(m_queue, m_record.transfers.get(), counter[i], true, 0, sizeof(cl_uint), &counters[i]);
        // Pixels outside the span are spread together with the cut ones, so they still weigh in
        // the running sum. With 100 cut, 5 below and 7 above, the total is 112. The division drops
        // the remainder, and a total below kClasses gives an add of 0.
        const cl_uint cut = counters[4] + counters[2] + counters[3];
        const cl_uint add = cut / kClasses;
        // The distribution kernel takes the total from the buffer, which until now held the cut
        // counts alone.
        EnqueueWrite(m_queue, m_record.transfers.get(), counter[4], true, 0, sizeof(cl_uint), &cut);
        QV_TRY(Launch(kHistogramDistribute_PE, method, __LINE__, cl::NullRange, cl::NDRange(kClasses), cl::NullRange,
                      Dev(m_HistBuf), counter[4], counters[0], counters[1], add, cl_uint(0)));
        // First level of the scan: running sums inside blocks of 128 classes go to m_CdfBuf and
        // the block totals to m_BlockSumBuf.
        QV_TRY(Launch(kPrescan, method, __LINE__, cl::NullRange, cl::NDRange(kClasses / 2), cl::NDRange(64),
                      Dev(m_CdfBuf), Dev(m_BlockSumBuf), Dev(m_HistBuf), cl_int(kClasses), cl::Local(512)));
        // Second level: the block totals are scanned in turn, in a single group. Its own total is
        // not needed, so that output goes to the scratch buffer.
        QV_TRY(Launch(kPrescan, method, __LINE__, cl::NullRange, cl::NDRange(64), cl::NDRange(64),
                      Dev(m_ScannedBlockSumBuf), Dev(m_ScratchBuf), Dev(m_BlockSumBuf), cl_int(kScanBlocks),
                      cl::Local(512)));
        // Adds the scanned block totals to the classes of each block, which turns the separate
        // sums into one over the full histogram. It must follow both scans.
        QV_TRY(Launch(kPrescan_addsum, method, __LINE__, cl::NullRange, cl::NDRange(kClasses), cl::NDRange(128),
                      Dev(m_CdfBuf), Dev(m_ScannedBlockSumBuf)));
        // This read does not block; the blocking one after it covers both, because the queue runs
        // in order.
        EnqueueRead(m_queue, m_record.transfers.get(), m_CdfBuf.device, false, 0, sizeof c0, &c0);
        EnqueueRead(m_queue, m_record.transfers.get(), m_CdfBuf.device, true, (kClasses - 1) * sizeof(cl_int),
                    sizeof cLast, &cLast);
    } catch (const cl::Error& e) {
        DiagClErr(e.what(), e.err(), method, __LINE__);
        return KERNEL_FAIL;
    }
    if (c0 == cLast) {
        // Nothing to equalise: the span is shown linearly, as the CPU engine does, instead of dividing by zero.
        return LinearAGC(method);
    }
    QV_TRY(Launch(kPEAGC, method, __LINE__, cl::NullRange, cl::NDRange(Width(), Height()), cl::NullRange,
                  Dev(m_GreyBuf), Dev(m_TempBuf), Dev(m_CdfBuf), Dev(m_GroupMinBuf), Dev(m_GroupMaxBuf),
                  cl_int(kClasses)));
    return Launch(kHistogramGreyLevelValue, method, __LINE__, cl::NullRange, cl::NDRange(257), cl::NullRange,
                  Dev(m_GreyTableBuf), Dev(m_CdfBuf), Dev(m_GroupMinBuf), Dev(m_GroupMaxBuf), cl_int(kClasses));
}

// Runs PEAGC for the grey image and the level table, then two detail passes. The first fills
// m_ScratchBuf from the temperatures and the second reads it, so their order matters, and neither
// may start before the scan in PEAGC has finished with that buffer.
IspResult ISPVAR::DDE(const __qv_camera_isp_sdk_agc_config_param__& agc) {
    static constexpr const char* kFunc = "ISPVAR::DDE";
    QV_TRY(PEAGC(kFunc, agc));
    QV_TRY(Launch(kHDDE, kFunc, __LINE__, cl::NullRange, cl::NDRange(Width(), Height()), cl::NullRange,
                  Dev(m_ScratchBuf), Dev(m_TempBuf), Dev(m_GroupMinBuf), Dev(m_GroupMaxBuf)));
    return Launch(kVDDE, kFunc, __LINE__, cl::NullRange, cl::NDRange(Width(), Height()), cl::NullRange, Dev(m_GreyBuf),
                  Dev(m_ScratchBuf), Dev(m_TempBuf), Dev(m_GroupMinBuf), Dev(m_GroupMaxBuf), agc.detail_gain);
}

IspResult ISPVAR::GetGreyImage(std::uint8_t* grey, float* table, const float* temp,
                               const __qv_camera_isp_sdk_agc_config_param__* agc) {
    if (!grey || !table || !temp || !agc)
        return INVALID_PARAM;
    // An unknown mode returns NONE and leaves grey and table untouched.
    if (agc->mode < 0 || agc->mode > 2)
        return NONE;
    // Linear mode uses no mask, so its roi_index is not checked.
    if (agc->mode != 0 && !ValidRoiIndex(agc->roi_index))
        return INVALID_PARAM;
    const float lo = agc->temp_low, hi = agc->temp_high;
    QV_TRY(m_TempBuf.WriteBufDirect(m_record, temp));
    // The span travels to the kernels in element 0 of the two group buffers, so it must be
    // uploaded before the launches below.
    m_GroupMinBuf.data[0] = lo;
    m_GroupMaxBuf.data[0] = hi;
    QV_TRY(m_GroupMinBuf.WriteBuf(m_record, true));
    QV_TRY(m_GroupMaxBuf.WriteBuf(m_record, true));
    switch (agc->mode) {
    case 0: QV_TRY(LinearAGC("ISPVAR::LinearAGC")); break;
    case 1: QV_TRY(PEAGC("ISPVAR::PEAGC", *agc)); break;
    default: QV_TRY(DDE(*agc)); break;
    }
    QV_TRY(m_GreyBuf.ReadBufDirect(m_record, grey));
    QV_TRY(m_GreyTableBuf.ReadBufDirect(m_record, table));
    // The two ends are set to the exact limits requested, free of rounding in the kernel's
    // arithmetic.
    table[0] = lo;
    table[256] = hi;
    return SUCCESS;
}

// Each work group reduces its 64 pixels on the device and the host merges the group results, first
// for the extremes and then for sum, squares and count. The result is assembled in s and stored at
// the end, so a failing step leaves the caller's struct unchanged.
IspResult ISPVAR::GetROIStats(__qv_camera_isp_sdk_roi_statistics__* out, const float* temp, int index) {
    static constexpr const char* kFunc = "ISPVAR::GetROIStats";
    if (!out || !temp || !ValidRoiIndex(index))
        return INVALID_PARAM;
    const int n = Pixels(), w = Width(), groups = Groups();
    constexpr float kEmptyMin = 268435456.0f;
    // What an image without pixels returns. The NaN mean and deviation also stay when the mask
    // selects no pixel.
    __qv_camera_isp_sdk_roi_statistics__ s{kEmptyMin, 0, 0, -kEmptyMin, 0, 0, std::nanf(""), std::nanf(""), 0};
    if (n == 0) {
        *out = s;
        return SUCCESS;
    }
    // Launches are padded to whole groups of 64; the kernels skip the padding.
    const cl::NDRange global(static_cast<std::size_t>(groups) * kGroupSize), local(kGroupSize);
    QV_TRY(m_TempBuf.WriteBufDirect(m_record, temp));
    QV_TRY(Launch(kReduceMinMaxPos, kFunc, __LINE__, cl::NullRange, global, local, Dev(m_GroupMinBuf),
                  Dev(m_GroupMinIdxBuf), Dev(m_GroupMaxBuf), Dev(m_GroupMaxIdxBuf), Dev(m_TempBuf),
                  Dev(m_RoiMaskBuf[index]), cl_int(n), cl::Local(256), cl::Local(256), cl::Local(256), cl::Local(256)));
    QV_TRY(m_GroupMinBuf.ReadBuf(m_record, false));
    QV_TRY(m_GroupMinIdxBuf.ReadBuf(m_record, false));
    QV_TRY(m_GroupMaxBuf.ReadBuf(m_record, false));
    // The last read blocks, and on an in-order queue that means the three before it are complete
    // as well.
    QV_TRY(m_GroupMaxIdxBuf.ReadBuf(m_record, true));
    float mn = FLT_MAX, mx = -FLT_MAX;
    int minAt = 0, maxAt = 0;
    for (int g = 0; g < groups; ++g) {
        // The strict comparison keeps the first group on a tie. If no group has a value below
        // FLT_MAX, the minimum stays FLT_MAX at position 0, and likewise for the maximum.
        if (m_GroupMinBuf.data[g] < mn) {
            mn = m_GroupMinBuf.data[g];
            minAt = m_GroupMinIdxBuf.data[g];
        }
        if (m_GroupMaxBuf.data[g] > mx) {
            mx = m_GroupMaxBuf.data[g];
            maxAt = m_GroupMaxIdxBuf.data[g];
        }
    }
    // Reuses the image and mask already on the device. Local memory has one slot per item of the
    // group: 256 bytes are 64 four-byte values and 512 bytes are 64 eight-byte ones.
    QV_TRY(Launch(kReduceMeanStdev, kFunc, __LINE__, cl::NullRange, global, local, Dev(m_GroupSumBuf),
                  Dev(m_GroupSquareBuf), Dev(m_GroupCountBuf), Dev(m_TempBuf), Dev(m_RoiMaskBuf[index]), cl_int(n),
                  cl::Local(256), cl::Local(512), cl::Local(256)));
    QV_TRY(m_GroupSumBuf.ReadBuf(m_record, false));
    QV_TRY(m_GroupSquareBuf.ReadBuf(m_record, false));
    QV_TRY(m_GroupCountBuf.ReadBuf(m_record, true));
    long long count = 0;
    double sum = 0.0, squares = 0.0;
    for (int g = 0; g < groups; ++g) {
        count += m_GroupCountBuf.data[g];
        sum += m_GroupSumBuf.data[g];
        squares += m_GroupSquareBuf.data[g];
    }
    s.min_value = mn;
    // Positions are linear indices: with a width of 640, index 1930 is column 10 of row 3.
    s.min_x = minAt % w;
    s.min_y = minAt / w;
    s.max_value = mx;
    s.max_x = maxAt % w;
    s.max_y = maxAt / w;
    if (count > 0) {
        const double mean = sum / static_cast<double>(count);
        // Mean of the squares minus the square of the mean, over the full count: values 1 and 3
        // give 10 / 2 - 4 = 1. Rounding can push it just below zero for a flat region, where the
        // square root would be NaN, hence the clamp below.
        const double variance = squares / static_cast<double>(count) - mean * mean;
        s.mean = static_cast<float>(mean);
        s.std_dev = variance < 0.0 ? 0.0f : static_cast<float>(std::sqrt(variance));
    }
    s.pixel_count = static_cast<std::int32_t>(count);
    *out = s;
    return SUCCESS;
}

// Counts the ROI's pixels into the requested number of equal bins on the device and works out the
// bin limits on the host.
IspResult ISPVAR::GetHistogram(int* bins, float* edges, const float* temp,
                               const __qv_camera_isp_sdk_histogram_config__* request) {
    static constexpr const char* kFunc = "ISPVAR::GetHistogram";
    if (!bins || !edges || !temp || !request)
        return INVALID_PARAM;
    const int b = request->bin_count;
    // The device histogram holds kClasses classes.
    if (!ValidRoiIndex(request->roi_index) || b < 1 || b > kClasses)
        return INVALID_PARAM;
    const float lo = request->temp_low, hi = request->temp_high;
    try {
        // Clears the full kClasses entries, since a previous call or PEAGC may have used more bins
        // than this one.
        m_queue.enqueueCopyBuffer(m_ZeroBlockBuf.device, m_HistBuf.device, 0, 0, kClasses * sizeof(int));
    } catch (const cl::Error& e) {
        DiagClErr(e.what(), e.err(), kFunc, __LINE__);
        return KERNEL_FAIL;
    }
    m_GroupMinBuf.data[0] = lo;
    m_GroupMaxBuf.data[0] = hi;
    QV_TRY(m_GroupMinBuf.WriteBuf(m_record, true));
    QV_TRY(m_GroupMaxBuf.WriteBuf(m_record, true));
    QV_TRY(m_TempBuf.WriteBufDirect(m_record, temp));
    QV_TRY(Launch(kHistogramROI, kFunc, __LINE__, cl::NullRange, cl::NDRange(Pixels()), cl::NullRange, Dev(m_HistBuf),
                  Dev(m_TempBuf), Dev(m_RoiMaskBuf[request->roi_index]), Dev(m_GroupMinBuf), Dev(m_GroupMaxBuf),
                  cl_int(b)));
    // Reads the b counts in use, as the caller's array is not required to hold kClasses of them.
    QV_TRY(m_HistBuf.ReadBufPartial(m_record, bins, static_cast<std::size_t>(b) * sizeof(int)));
    // Runs to b inclusive, giving b + 1 limits: for 20 to 40 in 4 bins they are 20, 25, 30, 35 and
    // 40.
    for (int e = 0; e <= b; ++e)
        edges[e] = static_cast<float>(e) * (hi - lo) / static_cast<float>(b) + lo;
    return SUCCESS;
}

IspResult ISPVAR::GetProfilePlot(float* values, int* count, const float* temp,
                                 const __qv_camera_isp_sdk_profile_plot_config__* request) {
    if (!values || !count || !temp || !request)
        return INVALID_PARAM;
    // Computed on the host as the CPU engine does; column and row profiles can be as long as the image,
    // and the staging buffer keeps the first kProfileValues of them.
    std::vector<float> staged(static_cast<std::size_t>(std::max({Width(), Height(), kProfileValues})));
    // The vector is as long as the longest row or column and at least kProfileValues, so the host
    // can write its full profile before it is shortened.
    int n = 0;
    const IspResult r = m_host->GetProfilePlot(staged.data(), &n, temp, request);
    if (r != SUCCESS)
        return r;
    // A longer profile is cut to its first kProfileValues values, and count reports the shortened
    // length. The clamp also bounds the copy into m_ProfileBuf, which has exactly that many
    // entries.
    n = std::clamp(n, 0, kProfileValues);
    std::copy(staged.begin(), staged.begin() + n, m_ProfileBuf.data);
    std::copy(m_ProfileBuf.data, m_ProfileBuf.data + n, values);
    *count = n;
    return SUCCESS;
}

#undef QV_TRY

} // namespace qvcl
