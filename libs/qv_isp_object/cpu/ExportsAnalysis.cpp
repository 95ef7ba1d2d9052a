// ROIs, statistics, histogram, profile, filters and mirror of the CPU engine object, and their exports.
#include "Filter.h"
#include "Histogram.h"
#include "ISPVAR.h"
#include "IspDebug.h"
#include "Mirror.h"
#include "Profile.h"
#include "Registry.h"
#include "Roi.h"
#include "Stats.h"
#include "qv_isp_object/IspExports.h"

#include <cstring>

// The engine object and the analysis helpers each define these limits; the build stops if one side
// changes alone.
static_assert(ISPVAR::kRoiCount == ispcpu::kRoiSlots);
static_assert(QV_ISP_ROI_MAX_POINTS == ispcpu::kRoiPointCapacity);
// Backs the reinterpret_cast of ROI points in GeometryOf and GetProfilePlot. It compares sizes
// only, so the order and types of the fields must be kept alike by hand.
static_assert(sizeof(__qv_camera_isp_sdk_roi_point__) == sizeof(ispcpu::RoiPoint));

namespace {

// The points are not copied: the geometry refers to those of roi and must not outlive it.
ispcpu::RoiGeometry GeometryOf(const __qv_camera_isp_sdk_roi_config_param__& roi) {
    ispcpu::RoiGeometry g;
    g.type = roi.type;
    g.x = roi.x;
    g.y = roi.y;
    g.width = roi.width;
    g.height = roi.height;
    g.count = roi.point_count;
    g.points = reinterpret_cast<const ispcpu::RoiPoint*>(roi.points);
    return g;
}

// After SetROIPropty has emptied a slot this gives 0, 0, -1, -1, a box whose maximum lies below
// its minimum.
ispcpu::RoiBox BoxOf(const ISPVAR& o, int index) {
    return {o.m_RoiBoxMin[index].x, o.m_RoiBoxMin[index].y, o.m_RoiBoxMax[index].x, o.m_RoiBoxMax[index].y};
}

bool ValidRoiIndex(int index) {
    return index >= 0 && index < ISPVAR::kRoiCount;
}

} // namespace

// For a polygon the copy includes the closing point that SetROIPropty stored just past
// point_count.
__qv_camera_isp_sdk_error_code__ ISPVAR::GetROIPropty(__qv_camera_isp_sdk_roi_config_param__* out, int index) const {
    if (!ValidRoiIndex(index) || !out)
        return INVALID_PARAM;
    *out = m_ROI[index];
    return SUCCESS;
}

// Stores the ROI and derives its mask, spans and box, which the other analysis methods read. A bad
// point count or range leaves the slot as it was, but an unknown type is refused only after the
// slot has been overwritten, leaving the new settings with no pixels.
__qv_camera_isp_sdk_error_code__ ISPVAR::SetROIPropty(const __qv_camera_isp_sdk_roi_config_param__* in, int index) {
    if (!ValidRoiIndex(index) || !in)
        return INVALID_PARAM;
    // Set before the checks, so a refused ROI also makes the next GetROIMask rebuild its words,
    // from unchanged spans.
    m_bMaskStale = true;
    switch (ispcpu::CheckRoi(GeometryOf(*in), Width(), Height())) {
    case ispcpu::RoiCheck::kBadPointCount: return INVALID_PARAM;
    case ispcpu::RoiCheck::kOutOfRange: return INVALID_ROI_RANGE;
    case ispcpu::RoiCheck::kFits: break;
    }

    __qv_camera_isp_sdk_roi_config_param__& roi = m_ROI[index];
    roi = *in;
    // All that came from the old shape is cleared before the type test, since the new shape may
    // not cover the old pixels and an unknown type must leave none behind.
    std::uint8_t* mask = m_RoiMask[index].data;
    if (mask)
        std::memset(mask, 0, static_cast<std::size_t>(m_RoiMask[index].byteSize));
    std::vector<ispcpu::RoiSpan>& spans = m_Analysis.spans[index];
    spans.clear();
    m_RoiBoxMin[index] = {0, 0};
    m_RoiBoxMax[index] = {-1, -1};

    if (!ispcpu::IsKnownRoiType(roi.type)) {
        ISP_LOG_ERROR_VALUE("Invalid ROI Type", roi.type, "ISPVAR::SetROIPropty");
        return INVALID_ROI_TYPE;
    }
    // Closes the outline in the stored copy: with 3 points, points[3] becomes points[0] while
    // point_count stays 3. The array therefore needs room for one element past the counted ones.
    if (roi.type == ispcpu::kRoiPolygon && roi.point_count > 0)
        roi.points[roi.point_count] = roi.points[0];

    // Uses the stored copy, not the caller's struct, so that the closing point is seen. The mask
    // must be drawn first, because BuildSpans reads it within the box.
    const ispcpu::RoiBox box = ispcpu::RasteriseRoi(GeometryOf(roi), mask, Width(), Height());
    m_RoiBoxMin[index] = {box.x0, box.y0};
    m_RoiBoxMax[index] = {box.x1, box.y1};
    ispcpu::BuildSpans(mask, Width(), box, spans);
    return SUCCESS;
}

// Merges the enabled ROIs into one word per pixel and keeps the result, so repeated calls without
// a SetROIPropty between them only copy it.
__qv_camera_isp_sdk_error_code__ ISPVAR::GetROIMask(std::uint32_t* mask) {
    if (!mask)
        return INVALID_PARAM;
    const std::size_t n = static_cast<std::size_t>(PixelCount());
    if (n == 0)
        return SUCCESS;
    // The size test also forces a build while the kept vector is still empty, whatever the flag
    // says.
    if (m_bMaskStale || m_MaskWords.size() != n) {
        m_MaskWords.assign(n, 0u);
        const int w = Width();
        for (int i = 0; i < kRoiCount; ++i) {
            // Only this mask honours the enabled flag; statistics, histogram and profile work on a
            // disabled ROI too.
            if (m_ROI[i].enabled == 0)
                continue;
            // ROI i owns bit i, so a pixel inside ROIs 0 and 2 reads 5. A 32-bit word limits this
            // scheme to 32 ROIs.
            const std::uint32_t bit = 1u << i;
            for (const ispcpu::RoiSpan& s : m_Analysis.spans[i]) {
                std::uint32_t* row = m_MaskWords.data() + static_cast<std::size_t>(s.y) * w;
                // Spans include both ends: x0 = 3 and x1 = 5 mark three pixels.
                for (int x = s.x0; x <= s.x1; ++x)
                    row[x] |= bit;
            }
        }
        m_bMaskStale = false;
    }
    std::memcpy(mask, m_MaskWords.data(), n * sizeof(std::uint32_t));
    return SUCCESS;
}

// Temp is a whole frame with rows of Width() values, not a cut-out of the ROI, because the spans
// hold frame coordinates.
__qv_camera_isp_sdk_error_code__ ISPVAR::GetROIStats(__qv_camera_isp_sdk_roi_statistics__* out, const float* temp,
                                                     int index) const {
    if (!ValidRoiIndex(index) || !out || !temp)
        return INVALID_PARAM;
    const ispcpu::RoiStatsResult r = ispcpu::RoiStats(temp, Width(), m_Analysis.spans[index]);
    out->min_value = r.minimum;
    out->min_x = r.minX;
    out->min_y = r.minY;
    out->max_value = r.maximum;
    out->max_x = r.maxX;
    out->max_y = r.maxY;
    out->mean = r.mean;
    out->std_dev = r.deviation;
    out->pixel_count = r.count;
    return SUCCESS;
}

__qv_camera_isp_sdk_error_code__ ISPVAR::GetHistogram(int* bins, float* edges, const float* temp,
                                                      const __qv_camera_isp_sdk_histogram_config__* request) const {
    if (!bins || !edges || !temp || !request)
        return INVALID_PARAM;
    // The temperature limits are not compared here and reach RoiHistogram as given.
    if (!ValidRoiIndex(request->roi_index) || request->bin_count < 1)
        return INVALID_PARAM;
    ispcpu::RoiHistogram(temp, Width(), m_Analysis.spans[request->roi_index], request->bin_count, request->temp_low,
                         request->temp_high, bins, edges, &m_Analysis.histogramCopies);
    return SUCCESS;
}

// Area shapes are reduced along the requested direction with the requested statistic, while a line
// is sampled along its own points. On INVALID_PARAM neither values nor count is written.
__qv_camera_isp_sdk_error_code__
ISPVAR::GetProfilePlot(float* values, int* count, const float* temp,
                       const __qv_camera_isp_sdk_profile_plot_config__* request) const {
    if (!values || !count || !temp || !request)
        return INVALID_PARAM;
    const int k = request->roi_index;
    // The statistic is checked before the type is known, so a bad one is refused even for a line,
    // which does not use it.
    if (!ValidRoiIndex(k) || !ispcpu::IsProfileStatistic(request->statistic))
        return INVALID_PARAM;
    const __qv_camera_isp_sdk_roi_config_param__& roi = m_ROI[k];
    // Stays 0 for a type without a profile, such as one SetROIPropty refused; the call then
    // succeeds with an empty result.
    int n = 0;
    switch (roi.type) {
    case ispcpu::kRoiPoint:
    case ispcpu::kRoiRectangle:
    case ispcpu::kRoiEllipse:
    case ispcpu::kRoiPolygon:
    case ispcpu::kRoiPoint3x3:
        n = ispcpu::BoxProfile(temp, Width(), BoxOf(*this, k), m_Analysis.spans[k], request->direction,
                               request->statistic, values, m_Analysis.profile);
        break;
    case ispcpu::kRoiLine:
        n = ispcpu::LineProfile(temp, Width(), reinterpret_cast<const ispcpu::RoiPoint*>(roi.points), roi.point_count,
                                values);
        break;
    default: break;
    }
    *count = n;
    return SUCCESS;
}

// Blurs in place; a radius of 0 or less leaves the image alone and still succeeds. Windows are
// clipped at the borders, so with radius 1 on a 3 x 3 image the corner averages 4 pixels and the
// centre 9.
__qv_camera_isp_sdk_error_code__ ISPVAR::BoxBlur(float* temp, int radius) {
    if (!temp)
        return INVALID_PARAM;
    ispcpu::BoxBlurState state;
    state.cachedRadius = m_nBlurRadius;
    state.weights = m_BlurWeights.data;
    state.table = m_SumTable.data;
    // All three row buffers must be set, or ispcpu::BoxBlur takes the slower summed-table way.
    // They live in the object so that later calls can reuse their memory.
    state.rows = &m_Analysis.blurRows;
    state.columns = &m_Analysis.blurColumns;
    state.prefix = &m_Analysis.blurPrefix;
    ispcpu::BoxBlur(temp, Width(), Height(), radius, state);
    // The radius must follow the weights. Without this, a blur of 3 and then 5 would leave 3 on
    // record beside weights for 5, and the next blur of 3 would use the wrong ones.
    m_nBlurRadius = state.cachedRadius;
    return SUCCESS;
}

// Each inner pixel becomes (8 x centre - its four neighbours) / 4: a flat 20 stays 20, and 21
// among 20s becomes 22. Border pixels, and images under 3 pixels either way, stay unchanged. The
// scratch must hold two rows.
__qv_camera_isp_sdk_error_code__ ISPVAR::SharpeningFilter(float* temp) {
    if (!temp)
        return INVALID_PARAM;
    ispcpu::Sharpen(temp, Width(), Height(), m_ScratchF.data);
    return SUCCESS;
}

// Rearranges the frame in place with the object's 16-bit scratch as work space. ROIs are not moved
// along, so they cover different scene content afterwards.
__qv_camera_isp_sdk_error_code__ ISPVAR::MirrorFlip(std::uint16_t* raw, int mirror, int flip) {
    if (!raw)
        return INVALID_PARAM;
    ispcpu::MirrorFlip(raw, Width(), Height(), mirror, flip, m_Scratch16.data);
    return SUCCESS;
}

using ispcpu::WithObject;

extern "C" {

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_GetROI(uint64_t handle,
                                                                 __qv_camera_isp_sdk_roi_config_param__* roi,
                                                                 int index) {
    return WithObject(handle, [&](ISPVAR& o) { return o.GetROIPropty(roi, index); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_SetROI(uint64_t handle,
                                                                 const __qv_camera_isp_sdk_roi_config_param__* roi,
                                                                 int index) {
    return WithObject(handle, [&](ISPVAR& o) { return o.SetROIPropty(roi, index); });
}

// Mask must have room for one 32-bit word per pixel of the configured image.
QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_GetROIMask(uint64_t handle, uint32_t* mask) {
    return WithObject(handle, [&](ISPVAR& o) { return o.GetROIMask(mask); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_GetROIStats(uint64_t handle,
                                                                      __qv_camera_isp_sdk_roi_statistics__* stats,
                                                                      const float* temp, int index) {
    return WithObject(handle, [&](ISPVAR& o) { return o.GetROIStats(stats, temp, index); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCPUSDK_GetHistogram(uint64_t handle, int* bins, float* edges, const float* temp,
                        const __qv_camera_isp_sdk_histogram_config__* request) {
    return WithObject(handle, [&](ISPVAR& o) { return o.GetHistogram(bins, edges, temp, request); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__
QISPCPUSDK_GetProfilePlot(uint64_t handle, float* values, int* count, const float* temp,
                          const __qv_camera_isp_sdk_profile_plot_config__* request) {
    return WithObject(handle, [&](ISPVAR& o) { return o.GetProfilePlot(values, count, temp, request); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_BoxBlur(uint64_t handle, float* temp, int radius) {
    return WithObject(handle, [&](ISPVAR& o) { return o.BoxBlur(temp, radius); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_SharpeningFilter(uint64_t handle, float* temp) {
    return WithObject(handle, [&](ISPVAR& o) { return o.SharpeningFilter(temp); });
}

QV_ISP_EXPORT __qv_camera_isp_sdk_error_code__ QISPCPUSDK_MirrorFlip(uint64_t handle, uint16_t* raw, int mirror,
                                                                     int flip) {
    return WithObject(handle, [&](ISPVAR& o) { return o.MirrorFlip(raw, mirror, flip); });
}

} // extern "C"
