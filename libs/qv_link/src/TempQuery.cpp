// Temperature queries on the last frame of a connection or recording: points, neighbourhoods, regions, whole
// frames, range limits, units, the face temperature and the thermistor value.
#include "qv_link/QvLink.h"
#include "qv_link/QvLinkTsq.h"

#include "CamDataRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

using namespace qvlink;

namespace {

// Marks missing input in the point and single-value queries. The slot road of PointQuery answers 0
// instead, so callers have to know the model to recognise a failure.
constexpr float kNullResult = -1000.0f;

// The product is widened to 64 bits because two 16-bit sides can exceed the range of int.
struct Image {
    int width = 0;
    int height = 0;
    std::int64_t pixels() const { return static_cast<std::int64_t>(width) * height; }
};

// The low half is the width and the high half the height: 0x01E00280 is 640 x 480. Going through
// unsigned keeps heights of 32768 and more positive.
Image SizeOf(int size) {
    const auto s = static_cast<std::uint32_t>(size);
    return {static_cast<int>(s & 0xFFFF), static_cast<int>(s >> 16)};
}

// Float to table index without the undefined conversion of NaN or values beyond int.
int ToIndex(double v) {
    // The negated comparison also catches NaN, which fails every ordered comparison, and sends it
    // to entry 0.
    if (!(v >= 0.0))
        return 0;
    if (v >= 65535.0)
        return 65535;
    return static_cast<int>(v);
}

// The ambient raw count of a WZ table: one before the first entry that exceeds the ambient temperature.
int AmbientRaw(const float* table, float ambient) {
    // Needs 65536 entries in ascending order. If entry 501 is the first above the ambient
    // temperature, the result is 500. A hit at entry 0 or 1, or no hit at all, gives 65535. The
    // scan can cover the whole table, which is why the converter runs it once and not per pixel.
    for (int i = 0; i < 65536; ++i)
        if (table[i] > ambient)
            return i <= 1 ? 65535 : i - 1;
    return 65535;
}

// How one raw count becomes a temperature for a record, decided once per query.
class Converter {
public:
    // Wz looks the corrected count up in the caller's table, Wz640 scales the count linearly,
    // Builtin uses BuiltinRawToTemp, and Slot uses the range data in the record's slot. The first
    // two apply the emissivity correction themselves; the other two leave it to
    // CorrectTemperature.
    enum class Road { Wz, Wz640, Builtin, Slot };

    // Picks the road from the model code. The table is read on the Wz and Wz640 roads only, so
    // callers may pass null once they have ruled out models below IRF_MODEL_RV_BUILTIN.
    Converter(const IRF_IR_CAM_DATA_T& data, const float* table, const IRF_CORRECTION_PARAM_T& param,
              bool alwaysCorrectBuiltin)
        : m_table(table), m_param(param) {
        const IRF_CAMERA_INFO_T& info = data.cameraInfo;
        m_model = info.modelCode;
        m_byte5 = info.resolutionCode;
        m_range = info.dynamicRange;
        if (m_model >= IRF_MODEL_RV) {
            m_road = Road::Slot;
            m_correct = !IsStandardCorrection(param);
            return;
        }
        if (m_model == IRF_MODEL_RV_BUILTIN) {
            m_road = Road::Builtin;
            // The flag forces the correction even for standard parameters. PointQuery and
            // FrameToTemp set it for the forms that take a table, while the region queries do not.
            m_correct = alwaysCorrectBuiltin || !IsStandardCorrection(param);
            return;
        }
        m_road = m_model <= 16 ? Road::Wz : Road::Wz640;
        const bool byte5 = m_byte5 == 1;
        // The reading is treated as k parts object and 1 - k parts surroundings, so the object is
        // (raw + d) / k with d = (k - 1) * ambient. With k = 0.8, ambient count 2000 and raw 3000,
        // d is -400 and the object count 3250.
        m_k = (byte5 ? param.emissivity + 0.05f : param.emissivity) * param.transmission;
        if (byte5)
            m_d = (m_k - 1.0f) * param.ambientTemp;
        else
            m_d = (m_k - 1.0f) * static_cast<float>(AmbientRaw(table, param.ambientTemp));
    }

    Road road() const { return m_road; }
    std::uint8_t range() const { return m_range; }

    // The slot is dereferenced on the Slot road and ignored on the others, which pass null.
    // Callers on the Slot road must have checked that dynamicRange is below 4.
    float Convert(int raw, const IRF_CAM_DATA_SLOT_T* slot) const {
        switch (m_road) {
        // A zero k makes the quotient infinite or NaN; ToIndex turns either into a valid entry.
        case Road::Wz: return m_table[ToIndex((static_cast<float>(raw) + m_d) / m_k)];
        case Road::Wz640: {
            // The step is 0.1 degree in range 1 and 0.01 otherwise, with an offset of 30. Before
            // correction, a raw count of 5500 gives 55 - 30 = 25 in the fine step.
            const float scaled = m_range == 1 ? static_cast<float>(raw) * 0.1f : static_cast<float>(raw) * 0.01f;
            return (scaled - 30.0f + m_d) / m_k;
        }
        case Road::Builtin: {
            const float t = BuiltinRawToTemp(m_range, raw);
            return m_correct ? CorrectTemperature(t, m_param) : t;
        }
        case Road::Slot: {
            const float t = SlotRawToTemp(*slot, m_range, raw);
            return m_correct ? CorrectTemperature(t, m_param) : t;
        }
        }
        return 0.0f;
    }

private:
    const float* m_table;
    IRF_CORRECTION_PARAM_T m_param;
    Road m_road = Road::Wz;
    std::uint8_t m_model = 0, m_byte5 = 0, m_range = 0;
    // Gain and offset of the correction, set for the Wz and Wz640 roads only.
    float m_k = 1.0f, m_d = 0.0f;
    bool m_correct = false;
};

// The frame a query reads: the caller's frame, or for the slot road the smoothed buffer. Null when the image does
// not fit the buffer.
const std::uint16_t* FrameOf(const IRF_IR_CAM_DATA_T& data, const Image& img, IRF_CAM_DATA_SLOT_T* slot) {
    // The two buffers have different limits: the smoothed one is fixed at kSlotPixels, while the
    // caller's frame is checked against its own frameCapacity.
    if (slot)
        return img.pixels() <= static_cast<std::int64_t>(kSlotPixels) ? slot->pSmoothed : nullptr;
    if (!data.pFrame || img.pixels() > static_cast<std::int64_t>(data.frameCapacity))
        return nullptr;
    return data.pFrame;
}

bool PointOf(std::uint64_t point, const Image& img, int& x, int& y) {
    // The column is in the low 32 bits and the row in the high 32. The unsigned comparison leaves
    // no negative coordinates, and x and y are written only when the point lies inside.
    const auto px = static_cast<std::uint32_t>(point & 0xFFFFFFFFu);
    const auto py = static_cast<std::uint32_t>(point >> 32);
    if (px >= static_cast<std::uint32_t>(img.width) || py >= static_cast<std::uint32_t>(img.height))
        return false;
    x = static_cast<int>(px);
    y = static_cast<int>(py);
    return true;
}

// Raw count of the point, or the integer mean of its 3 x 3 neighbourhood with the centre standing in outside.
int RawAt(const std::uint16_t* frame, const Image& img, int x, int y, bool neighbourhood) {
    // The point must already have passed PointOf, since the centre is read unchecked.
    const int centre = frame[static_cast<std::int64_t>(y) * img.width + x];
    if (!neighbourhood)
        return centre;
    int sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            const bool inside = nx >= 0 && nx < img.width && ny >= 0 && ny < img.height;
            // In a corner five of the nine cells fall outside. With centre 900 and three inner
            // neighbours of 1000, the sum is 6 * 900 + 3000 = 8400 and the result 933, the
            // fraction being dropped.
            sum += inside ? frame[static_cast<std::int64_t>(ny) * img.width + nx] : centre;
        }
    return sum / 9;
}

// Shared body of the four point queries. Models from IRF_MODEL_RV read the smoothed buffer and
// answer 0 on bad input; the others read the caller's frame and answer -1000. rvForm marks the
// calls without a table and decides whether the Builtin road corrects for standard parameters too.
float PointQuery(IRF_IR_CAM_DATA_T* data, int size, const float* table, IRF_CORRECTION_PARAM_T* param,
                 std::uint64_t point, bool neighbourhood, bool rvForm) {
    if (!data)
        return kNullResult;
    const std::uint8_t model = data->cameraInfo.modelCode;
    const Image img = SizeOf(size);
    int x = 0, y = 0;
    if (model >= IRF_MODEL_RV) {
        IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
        const std::uint16_t* frame = slot ? FrameOf(*data, img, slot) : nullptr;
        if (!param || !frame || data->cameraInfo.dynamicRange >= 4 || !PointOf(point, img, x, y))
            return 0.0f;
        const Converter conv(*data, table, *param, false);
        // The smoothed buffer already holds the 3 x 3 mean.
        return conv.Convert(RawAt(frame, img, x, y, false), slot);
    }
    if (!param)
        return kNullResult;
    const std::uint16_t* frame = FrameOf(*data, img, nullptr);
    if (!frame || !PointOf(point, img, x, y))
        return kNullResult;
    const Converter conv(*data, table, *param, !rvForm);
    return conv.Convert(RawAt(frame, img, x, y, neighbourhood), nullptr);
}

// Region statistics of the models up to 0x20, walking the caller's frame.
IRF_RESULT_T RegionFromFrame(const IRF_IR_CAM_DATA_T& data, const Image& img, const Converter& conv,
                             const std::int32_t* region, float* stats, std::int32_t* minPos, std::int32_t* maxPos) {
    // FrameOf checks the image size against the buffer, and the index limits in the walk rely on
    // that check.
    const std::uint16_t* frame = FrameOf(data, img, nullptr);
    if (!frame)
        return IRF_BUFFER_ALLOCATION_ERROR;
    const std::int64_t total = img.pixels();
    const std::int64_t x0 = region[0], y0 = region[1], x1 = region[2], y1 = region[3];
    const bool wz640 = conv.road() == Converter::Road::Wz640;
    const bool high = conv.range() == 1;
    // The measurable span in degrees. It is applied per pixel on the Wz640 road only.
    const float lowLimit = high ? 0.0f : -30.0f;
    const float highLimit = high ? 650.0f : 130.0f;

    // Pixels are taken by index: a column past the row's end reads on into the next row, as stored frames always
    // did; indices outside the frame are skipped. Rows that cannot reach the frame are not walked at all.
    const std::int64_t w = std::max(img.width, 1);
    // Integer division truncates, so one extra row in front and two behind cover the rounding.
    // Surplus rows cost nothing, because their column range below comes out empty.
    const std::int64_t yFirst = std::max<std::int64_t>(y0, (-x1) / w - 1);
    const std::int64_t yEnd = std::min<std::int64_t>(y1, (total - x0) / w + 2);

    // Visits the pixels in a fixed order with fresh state on each call, so both passes below see
    // identical values and the same count.
    auto walk = [&](auto&& take) {
        bool havePrevious = false;
        float previous = 0.0f;
        for (std::int64_t y = yFirst; y < yEnd; ++y) {
            // Keeps y * width + x between 0 and total - 1. In a 640 x 480 image with x1 = 700, row
            // 0 reads on to index 699, while row 479 stops at column 640, the end of the frame.
            const std::int64_t from = std::max<std::int64_t>(x0, -y * img.width);
            const std::int64_t to = std::min<std::int64_t>(x1, total - y * img.width);
            for (std::int64_t x = from; x < to; ++x) {
                float t = conv.Convert(frame[y * img.width + x], nullptr);
                if (wz640 && (t < lowLimit || t > highLimit)) {
                    // Out of the measurable span: the previous value stands in; before any value nothing counts.
                    if (!havePrevious)
                        continue;
                    t = previous;
                }
                previous = t;
                havePrevious = true;
                take(t, x, y);
            }
        }
    };

    float minT = std::numeric_limits<float>::max(), maxT = std::numeric_limits<float>::lowest();
    std::int64_t minX = 0, minY = 0, maxX = 0, maxY = 0, count = 0;
    double sum = 0.0;
    walk([&](float t, std::int64_t x, std::int64_t y) {
        // Equality also updates the position, so the last of several equal extremes is reported.
        // RegionFromSlot reports the first.
        if (t <= minT) {
            minT = t;
            minX = x;
            minY = y;
        }
        if (t >= maxT) {
            maxT = t;
            maxX = x;
            maxY = y;
        }
        sum += t;
        ++count;
    });
    // Reached for an empty region, one outside the frame, or one where no pixel was measurable. It
    // also protects the division by count.
    if (count == 0)
        return IRF_INVALID_ARGUMENT;
    if (conv.road() == Converter::Road::Builtin) {
        // These limits touch only the reported extremes; mean and deviation use the unclamped
        // values.
        const float lo = high ? -10.0f : -30.0f, hi = high ? 660.0f : 130.0f;
        minT = std::clamp(minT, lo, hi);
        maxT = std::clamp(maxT, lo, hi);
    } else if (wz640) {
        minT = std::clamp(minT, lowLimit, highLimit);
        maxT = std::clamp(maxT, lowLimit, highLimit);
    }
    const double mean = sum / static_cast<double>(count);
    double squares = 0.0;
    // A second pass is needed because the deviation depends on the finished mean. Dividing by
    // count - 1 makes it the sample deviation, whereas the slot version divides by n.
    walk([&](float t, std::int64_t, std::int64_t) { squares += (t - mean) * (t - mean); });
    const double deviation = count < 2 ? 0.0 : std::sqrt(squares / static_cast<double>(count - 1));
    stats[0] = minT;
    stats[1] = maxT;
    stats[2] = static_cast<float>(mean);
    stats[3] = static_cast<float>(deviation);
    // The column is relative to the row being walked, so it can be at or beyond the width when the
    // region reaches past the row's end.
    minPos[0] = static_cast<std::int32_t>(minX);
    minPos[1] = static_cast<std::int32_t>(minY);
    maxPos[0] = static_cast<std::int32_t>(maxX);
    maxPos[1] = static_cast<std::int32_t>(maxY);
    return IRF_OK;
}

// Region statistics of model 0x21 and up from the slot's smoothed buffer.
IRF_RESULT_T RegionFromSlot(IRF_IR_CAM_DATA_T* data, int size, IRF_CORRECTION_PARAM_T* param,
                            const std::int32_t* region, float* stats, std::int32_t* minPos, std::int32_t* maxPos) {
    IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
    const Image img = SizeOf(size);
    const std::uint16_t* frame = slot ? FrameOf(*data, img, slot) : nullptr;
    const int r = data->cameraInfo.dynamicRange;
    // Must come before the region is read below. The range limit also guards the index into
    // slot->ranges.
    if (!param || !region || !stats || !minPos || !maxPos || !frame || r >= 4)
        return IRF_INVALID_ARGUMENT;
    // Corners are cut to the image and then put in order, so a region given from bottom right to
    // top left works. The far edges are exclusive.
    int x0 = std::clamp(region[0], 0, img.width), x1 = std::clamp(region[2], 0, img.width);
    int y0 = std::clamp(region[1], 0, img.height), y1 = std::clamp(region[3], 0, img.height);
    if (x0 > x1)
        std::swap(x0, x1);
    if (y0 > y1)
        std::swap(y0, y1);
    // Statistics are gathered in raw counts and only the results are converted, so the mean is the
    // temperature of the truncated mean count, not the mean of temperatures. Starting positions at
    // the first pixel stay correct even if every count equals the starting extreme.
    int minRaw = 65535, maxRaw = 0;
    int minX = x0, minY = y0, maxX = x0, maxY = y0;
    std::int64_t sum = 0, sumD = 0, n = 0;
    double sumSq = 0.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int raw = frame[static_cast<std::int64_t>(y) * img.width + x];
            if (raw < minRaw) {
                minRaw = raw;
                minX = x;
                minY = y;
            }
            if (raw > maxRaw) {
                maxRaw = raw;
                maxX = x;
                maxY = y;
            }
            sum += raw;
            // Subtracting a constant leaves the variance unchanged but keeps the squares small for
            // counts near it, which preserves precision in the sum.
            sumD += raw - 8000;
            sumSq += static_cast<double>(raw - 8000) * (raw - 8000);
            ++n;
        }
    // A region without pixels has no statistics.
    if (n == 0)
        return IRF_INVALID_ARGUMENT;
    const IRF_RANGE_TABLE_T& range = slot->ranges[r];
    const Converter conv(*data, nullptr, *param, false);
    // The correction comes first and the limits of the range last, so a corrected value cannot
    // leave the range.
    auto temp = [&](int raw) { return std::clamp(conv.Convert(raw, slot), range.lowerTemp, range.upperTemp); };
    stats[0] = temp(minRaw);
    stats[1] = temp(maxRaw);
    stats[2] = temp(static_cast<int>(sum / n));
    double deviation = 0.0;
    if (n >= 2) {
        // Counts 8010 and 8030 give sumD 40 and sumSq 1000, so the variance is (1000 - 1600 / 2) /
        // 2 = 100 and the deviation 10 counts. The slope turns counts into degrees; emissivity
        // correction does not enter here.
        const double variance = (sumSq - static_cast<double>(sumD) * static_cast<double>(sumD) / n) / n;
        // Rounding can leave a tiny negative variance for a uniform region, and its square root
        // would be NaN.
        deviation = std::sqrt(std::max(variance, 0.0)) * range.slope;
    }
    stats[3] = static_cast<float>(deviation);
    minPos[0] = minX;
    minPos[1] = minY;
    maxPos[0] = maxX;
    maxPos[1] = maxY;
    return IRF_OK;
}

IRF_RESULT_T FrameToTemp(IRF_IR_CAM_DATA_T* data, int size, const float* table, IRF_CORRECTION_PARAM_T* param,
                         float* out, bool rvForm) {
    const Image img = SizeOf(size);
    if (data->cameraInfo.modelCode >= IRF_MODEL_RV) {
        IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
        const std::uint16_t* frame = slot ? FrameOf(*data, img, slot) : nullptr;
        if (!param || !out || !frame || data->cameraInfo.dynamicRange >= 4)
            return IRF_INVALID_ARGUMENT;
        // An image without rows succeeds with nothing written, but here only after the frame
        // check; the other road tests the height before it looks at the frame.
        if (img.height == 0)
            return IRF_OK;
        const Converter conv(*data, table, *param, false);
        for (std::int64_t i = 0; i < img.pixels(); ++i)
            out[i] = conv.Convert(frame[i], slot);
        return IRF_OK;
    }
    if (!param || !out)
        return IRF_BUFFER_ALLOCATION_ERROR;
    if (img.height == 0)
        return IRF_OK;
    const std::uint16_t* frame = FrameOf(*data, img, nullptr);
    if (!frame)
        return IRF_BUFFER_ALLOCATION_ERROR;
    const Converter conv(*data, table, *param, !rvForm);
    for (std::int64_t i = 0; i < img.pixels(); ++i)
        out[i] = conv.Convert(frame[i], nullptr);
    return IRF_OK;
}

// The same correction as the Wz road, for one count without a record. With k = 0.95, ambient count
// 2000 and raw 3000, the index is (-100 + 3000) / 0.95 = 3052.6, so entry 3052 is returned. Each
// call scans the table for the ambient count, which is costly in a loop over pixels.
float SingleWzValue(std::uint32_t raw, const float* table, const IRF_CORRECTION_PARAM_T* param) {
    if (!table || !param)
        return kNullResult;
    const float k = param->emissivity * param->transmission;
    const float a = static_cast<float>(AmbientRaw(table, param->ambientTemp));
    return table[ToIndex(((k - 1.0f) * a + static_cast<float>(raw)) / k)];
}

} // namespace

QVLINK_API float GetPointTemp(IRF_IR_CAM_DATA_T* data, int size, float* table, IRF_CORRECTION_PARAM_T* param,
                              std::uint64_t point) {
    // The table is required for every model, including those whose road does not read it.
    if (!table)
        return kNullResult;
    return PointQuery(data, size, table, param, point, false, false);
}

QVLINK_API float GetNeighborPointTemp(IRF_IR_CAM_DATA_T* data, int size, float* table, IRF_CORRECTION_PARAM_T* param,
                                      std::uint64_t point) {
    if (!table)
        return kNullResult;
    return PointQuery(data, size, table, param, point, true, false);
}

QVLINK_API float GetPointTempRV(IRF_IR_CAM_DATA_T* data, int size, IRF_CORRECTION_PARAM_T* param, std::uint64_t point) {
    // Models below this would need a table, which this form does not have; -1 tells that case from
    // missing input. Null data passes on to PointQuery, which answers -1000.
    if (data && data->cameraInfo.modelCode < IRF_MODEL_RV_BUILTIN)
        return -1.0f;
    return PointQuery(data, size, nullptr, param, point, false, true);
}

QVLINK_API float GetNeighborPointTempRV(IRF_IR_CAM_DATA_T* data, int size, IRF_CORRECTION_PARAM_T* param,
                                        std::uint64_t point) {
    if (data && data->cameraInfo.modelCode < IRF_MODEL_RV_BUILTIN)
        return -1.0f;
    return PointQuery(data, size, nullptr, param, point, true, true);
}

// The model decides which buffer is read and also which code reports a null argument: the slot
// version answers IRF_INVALID_ARGUMENT, this one IRF_BUFFER_ALLOCATION_ERROR.
QVLINK_API IRF_RESULT_T GetROITemp(IRF_IR_CAM_DATA_T* data, int size, float* table, IRF_CORRECTION_PARAM_T* param,
                                   std::int32_t* region, float* stats, std::int32_t* minPos, std::int32_t* maxPos) {
    if (!data || !table)
        return IRF_BUFFER_ALLOCATION_ERROR;
    if (data->cameraInfo.modelCode >= IRF_MODEL_RV)
        return RegionFromSlot(data, size, param, region, stats, minPos, maxPos);
    if (!param || !region || !stats || !minPos || !maxPos)
        return IRF_BUFFER_ALLOCATION_ERROR;
    const Converter conv(*data, table, *param, false);
    return RegionFromFrame(*data, SizeOf(size), conv, region, stats, minPos, maxPos);
}

QVLINK_API IRF_RESULT_T GetROITempRV(IRF_IR_CAM_DATA_T* data, int size, IRF_CORRECTION_PARAM_T* param,
                                     std::int32_t* region, float* stats, std::int32_t* minPos, std::int32_t* maxPos) {
    if (!data)
        return IRF_BUFFER_ALLOCATION_ERROR;
    // Guarantees that the converter built with a null table below takes the Builtin road.
    if (data->cameraInfo.modelCode < IRF_MODEL_RV_BUILTIN)
        return IRF_HANDLE_ERROR;
    if (data->cameraInfo.modelCode >= IRF_MODEL_RV)
        return RegionFromSlot(data, size, param, region, stats, minPos, maxPos);
    if (!param || !region || !stats || !minPos || !maxPos)
        return IRF_BUFFER_ALLOCATION_ERROR;
    const Converter conv(*data, nullptr, *param, false);
    return RegionFromFrame(*data, SizeOf(size), conv, region, stats, minPos, maxPos);
}

QVLINK_API IRF_RESULT_T GetRawToTemp(IRF_IR_CAM_DATA_T* data, int size, float* table, IRF_CORRECTION_PARAM_T* param,
                                     float* out) {
    if (!data || !table)
        return IRF_BUFFER_ALLOCATION_ERROR;
    return FrameToTemp(data, size, table, param, out, false);
}

QVLINK_API IRF_RESULT_T GetRawToTempRV(IRF_IR_CAM_DATA_T* data, int size, IRF_CORRECTION_PARAM_T* param, float* out) {
    if (!data)
        return IRF_BUFFER_ALLOCATION_ERROR;
    // Keeps the table-based roads out, since FrameToTemp gets a null table here.
    if (data->cameraInfo.modelCode < IRF_MODEL_RV_BUILTIN)
        return IRF_HANDLE_ERROR;
    return FrameToTemp(data, size, nullptr, param, out, true);
}

QVLINK_API float GetIRdataToTemp(std::uint32_t raw, float* table, IRF_CORRECTION_PARAM_T* param) {
    return SingleWzValue(raw, table, param);
}

QVLINK_API float GetCorrectedTemp(float* table, IRF_CORRECTION_PARAM_T* param, std::uint32_t raw) {
    return SingleWzValue(raw, table, param);
}

QVLINK_API IRF_RESULT_T GetTempRangeValue(std::uint32_t range, std::int16_t* lower, std::int16_t* upper) {
    if (range > 1)
        return IRF_HANDLE_ERROR;
    if (!lower || !upper)
        return IRF_INVALID_ARGUMENT;
    *lower = range == 0 ? -20 : 0;
    *upper = range == 0 ? 130 : 650;
    return IRF_OK;
}

QVLINK_API IRF_RESULT_T GetCameraTempRangeValue(int cameraType, int range, std::int16_t* lower, std::int16_t* upper) {
    if (cameraType == 2)
        return IRF_HANDLE_ERROR;
    // Other camera types succeed without writing the limits, so the caller should set them
    // beforehand.
    if (cameraType != 0 && cameraType != 1)
        return IRF_OK;
    if (range != 0 && range != 1)
        return IRF_INVALID_ARGUMENT;
    if (!lower || !upper)
        return IRF_INVALID_ARGUMENT;
    if (cameraType == 0) {
        *lower = range == 0 ? -20 : 0;
        *upper = 120;
    } else {
        *lower = 0;
        *upper = 650;
    }
    return IRF_OK;
}

// The Builtin model has two ranges with fixed limits; later models have four, read from the slot.
// Their float limits are cut toward zero, so -20.5 becomes -20.
QVLINK_API IRF_RESULT_T GetTempRangeValueRV(IRF_IR_CAM_DATA_T* data, int range, std::int16_t* lower,
                                            std::int16_t* upper) {
    if (!data || data->cameraInfo.modelCode < IRF_MODEL_RV_BUILTIN || !lower || !upper)
        return IRF_INVALID_ARGUMENT;
    if (data->cameraInfo.modelCode == IRF_MODEL_RV_BUILTIN) {
        if (range != 0 && range != 1)
            return IRF_INVALID_ARGUMENT;
        *lower = range == 0 ? -20 : 0;
        *upper = range == 0 ? 120 : 650;
        return IRF_OK;
    }
    IRF_CAM_DATA_SLOT_T* slot = RecordSlot(data);
    if (range < 0 || range >= 4 || !slot)
        return IRF_INVALID_ARGUMENT;
    *lower = static_cast<std::int16_t>(slot->ranges[range].lowerTemp);
    *upper = static_cast<std::int16_t>(slot->ranges[range].upperTemp);
    return IRF_OK;
}

// Adds to what the bins already hold, so the caller clears them first. There must be 65536 of
// them, because any 16-bit count is used as an index. A count of zero or less changes nothing.
QVLINK_API IRF_RESULT_T GetIRHistogram(int* bins, const std::uint16_t* raw, int count) {
    if (!bins || !raw)
        return IRF_BUFFER_ALLOCATION_ERROR;
    for (int i = 0; i < count; ++i)
        ++bins[raw[i]];
    return IRF_OK;
}

// Estimates the face temperature from the warm end of a histogram taken where bounds and region
// overlap. Both rectangles are left, top, right, bottom with exclusive far edges. No overlap ends
// in IRF_INVALID_ARGUMENT.
QVLINK_API IRF_RESULT_T GetFaceTemp(const float* image, std::int32_t* bounds, std::int32_t* region, float* faceTemp,
                                    float* measuredTemp, int width) {
    if (!image || !bounds || !region || !faceTemp || !measuredTemp)
        return IRF_BUFFER_ALLOCATION_ERROR;
    const int x0 = std::max({bounds[0], region[0], 0});
    int x1 = std::min(bounds[2], region[2]);
    if (x1 > width)
        x1 = width - 1;
    // Rows above the image do not exist; the height is the caller's bounds.
    const int y0 = std::max({bounds[1], region[1], 0});
    const int y1 = std::min(bounds[3], region[3]);

    // Bins are 0.1 degree wide and run from 0.0 to 70.0, so 36.57 falls into bin 365.
    constexpr int kBins = 701;
    std::int64_t hist[kBins] = {};
    std::int64_t n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const float scaled = image[static_cast<std::int64_t>(y) * width + x] * 10.0f;
            // Checked before the cast, because converting NaN or a huge float to int is undefined.
            // Values just below zero truncate into bin 0.
            if (!(scaled > -1.0f && scaled < 701.0f))
                continue; // outside the bins (or not a number): not counted
            const int bin = static_cast<int>(scaled);
            ++hist[bin];
            ++n;
        }
    // Without a counted pixel there is no temperature to estimate.
    if (n == 0)
        return IRF_INVALID_ARGUMENT;
    const auto o5 = static_cast<std::int64_t>(0.05 * static_cast<double>(n));
    int e = kBins - 1;
    // Ends without a bounds check because n > 0 guarantees an occupied bin.
    while (hist[e] == 0)
        --e;
    std::int64_t s = 0;
    int t = 0;
    // Walks down from the hottest occupied bin until more than 5 % of the pixels have been passed.
    // With 200 pixels o5 is 10, and t is the bin where the eleventh is reached.
    for (int b = e; b >= 0; --b) {
        s += hist[b];
        if (s > o5) {
            t = b;
            break;
        }
    }
    std::int64_t c = 0;
    double w = 0.0;
    for (int b = t; b < e; ++b) {
        c += hist[b];
        w += b * 0.1 * static_cast<double>(hist[b]);
    }
    // The loop above stopped with s greater than o5, so the divisor is at least 1.
    const double m = ((t - 1) * 0.1 * static_cast<double>(s - o5) + w) / static_cast<double>(c + s - o5);
    double face = m;
    // Below 50 degrees a fourth-degree polynomial around 27.7 maps the measured value to the face
    // value: 27.7 gives 34.27, and 30.7 gives about 36.18. From 50 upward both outputs are the
    // same.
    if (m < 50.0) {
        const double b = m - 27.7;
        face = 0.03189 * std::pow(b, 3) - 0.0009033 * std::pow(b, 4) - 0.315 * std::pow(b, 2) + 1.32 * b + 34.27;
    }
    *faceTemp = static_cast<float>(face);
    *measuredTemp = static_cast<float>(m);
    return IRF_OK;
}

// Reads a value stored behind the image, so the buffer must extend at least 326 entries past width
// * height. For 640 x 480 the index is 307525.
QVLINK_API std::uint16_t GetThermistorEnvVal(const std::uint16_t* frame, int width, int height) {
    if (!frame || width <= 0 || height < 0)
        return 0;
    return frame[static_cast<std::int64_t>(width) * height + 325];
}

QVLINK_API float ConvertFahToCels(float f) {
    return (f - 32.0f) / 1.8f;
}

QVLINK_API float ConvertCelsToFah(float c) {
    return c * 1.8f + 32.0f;
}

QVLINK_API float ConvertKelvToCels(float k) {
    return k - 273.15f;
}

QVLINK_API float ConvertCelToKel(float c) {
    return c + 273.15f;
}

// Goes through Celsius: 300 K is 26.85 C and so 80.33 F.
QVLINK_API float ConvertKelvToFah(float k) {
    return (k - 273.15f) * 1.8f + 32.0f;
}

QVLINK_API float ConvertFahToKel(float f) {
    return (f - 32.0f) / 1.8f + 273.15f;
}
