// Grey images of the older pipeline: range finders, level and span, corrections and the grey mappings.
#include "qv_link/QvLinkImage.h"

#include "CamDataRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace qvlink {
namespace {

// Raw count <-> temperature of one camera class.
struct CameraScale {
    // The kinds differ in where the scale comes from: the caller's table, a linear formula, the
    // built-in tables, or the range table held in the camera's record.
    enum Kind { WzSmall, Wz640, RvFixed, RvRanged } kind = WzSmall;
    const float* wzTable = nullptr;
    std::uint8_t rangeCode = 0;
    const IRF_RANGE_TABLE_T* range = nullptr;

    // For WzSmall the count indexes the table unchecked, so it must lie in 0..65535. For Wz640 a
    // count of 3000 is 270.0 with range code 1 and 0.0 otherwise.
    float T(int raw) const {
        switch (kind) {
        case WzSmall: return wzTable[raw];
        case Wz640: return rangeCode == 1 ? raw * 0.1f - 30.0f : raw * 0.01f - 30.0f;
        case RvFixed: return BuiltinRawToTemp(rangeCode, raw);
        case RvRanged:
            // Counts outside the range do not read the table; they give a temperature a tenth
            // beyond the limit, which still tells them from the limit itself.
            if (raw < range->lowestRaw)
                return range->lowerTemp - 0.1f;
            if (raw > range->highestRaw)
                return range->upperTemp + 0.1f;
            return range->table[raw];
        }
        return 0.0f;
    }

    // The inverse of T. The table kinds search upwards from the low end, so their tables must
    // ascend.
    int R(float t) const {
        switch (kind) {
        case WzSmall: {
            int i = 0;
            while (i < 65536 && !(wzTable[i] > t))
                ++i;
            // The search stops at the first entry above t, and the one before it is the answer:
            // with entries 1, 2, 3, 4 and t = 3.5, i is 3 and the result is 2.
            return (i <= 1 || i == 65536) ? 65535 : i - 1;
        }
        case Wz640: {
            // 20 degrees is (20 + 30) * 10 = 500 with range code 1 and 5000 otherwise. The clamp
            // comes before the cast because an out-of-range double has no defined int value.
            const double raw = (static_cast<double>(t) + 30.0) * (rangeCode == 1 ? 10.0 : 100.0);
            return static_cast<int>(std::clamp(raw, 0.0, 65535.0));
        }
        case RvFixed: {
            const float* table = BuiltinTable(rangeCode == 1 ? 1 : 0);
            // Only counts 2000 to 14000 are searched, the same limits RenderGrey puts on this
            // kind. The negated comparison also ends the search when t is NaN.
            for (int i = 2000; i < 14000; ++i)
                if (!(table[i] < t))
                    return i;
            return 14000;
        }
        case RvRanged:
            for (int i = 0; i < 65536; ++i)
                if (!(range->table[i] < t))
                    return i;
            return range->highestRaw;
        }
        return 0;
    }
};

// Picks the class of the record; false when the record's model or range is not served.
bool ScaleOf(const IRF_IR_CAM_DATA_T& data, const float* wzTable, CameraScale& scale) {
    // The model codes are ordered, so the comparisons must run from the lowest class up. The kind
    // is set before any failure, because RenderGrey picks its error code from it.
    const std::uint8_t model = data.cameraInfo.modelCode;
    scale.rangeCode = data.cameraInfo.dynamicRange;
    if (model < IRF_MODEL_WZ_640_FIRST) {
        scale.kind = CameraScale::WzSmall;
        scale.wzTable = wzTable;
        return wzTable != nullptr;
    }
    if (model < IRF_MODEL_RV_BUILTIN) {
        scale.kind = CameraScale::Wz640;
        // A null table is accepted here, since this kind converts by formula.
        scale.wzTable = wzTable;
        return true;
    }
    if (model == IRF_MODEL_RV_BUILTIN) {
        scale.kind = CameraScale::RvFixed;
        return true;
    }
    scale.kind = CameraScale::RvRanged;
    const IRF_CAM_DATA_SLOT_T* slot = RecordSlot(&data);
    // The range code is checked against 4 before it shifts the mask or indexes the ranges. Code 2,
    // for example, needs the mask bit of value 4.
    if (!slot || scale.rangeCode >= 4 || !(slot->mask & (1u << scale.rangeCode)))
        return false;
    // This points into the slot and copies nothing, so the slot must stay unchanged while the
    // scale is in use.
    scale.range = &slot->ranges[scale.rangeCode];
    return true;
}

struct RawRange {
    int low = 0;
    int high = 0;
    int denseLow = 0;
    int denseHigh = 0;
    bool dense = false;
};

std::vector<std::uint32_t> RawHistogram(const std::uint16_t* image, int n) {
    std::vector<std::uint32_t> h(65536, 0);
    for (int i = 0; i < n; ++i)
        ++h[image[i]];
    return h;
}

// Walks in from each end until x pixels have been passed: with 76800 pixels and x = 76.8, low is
// the count at which the 77th darkest pixel falls. If the sum never reaches x, low stays 65535 and
// high 0.
void Tails(const std::vector<std::uint32_t>& h, float x, RawRange& r) {
    double sum = 0;
    r.low = 65535;
    for (int v = 0; v < 65536; ++v) {
        sum += h[v];
        if (sum >= x) {
            r.low = v;
            break;
        }
    }
    sum = 0;
    r.high = 0;
    for (int v = 65535; v >= 0; --v) {
        sum += h[v];
        if (sum >= x) {
            r.high = v;
            break;
        }
    }
}

void MeanAndVariance(const std::vector<std::uint32_t>& h, int n, double& mean, double& variance) {
    double s = 0, s2 = 0;
    for (int v = 0; v < 65536; ++v) {
        s += static_cast<double>(h[v]) * v;
        s2 += static_cast<double>(h[v]) * v * v;
    }
    mean = n > 0 ? s / n : 0.0;
    variance = n > 0 ? s2 / n - mean * mean : 0.0;
    // A nearly flat image counts as having no spread, and a small negative rounding error never
    // reaches the square root. Mode 2 then yields low equal to high, which RenderGrey widens by
    // the span.
    if (variance < 10)
        variance = 0;
}

// Finds low and high raw counts for automatic modes 0, 1, 2 and 4; false for any other mode.
bool FindRange(const std::vector<std::uint32_t>& h, int n, const IRF_AGC_SETTINGS_T& agc, bool denseMode, RawRange& r) {
    switch (agc.autoMode) {
    case 0: Tails(h, static_cast<float>(n) * 0.001f, r); return true;
    case 1: Tails(h, static_cast<float>(n) * agc.tailFraction, r); return true;
    case 2: {
        double m, v;
        MeanAndVariance(h, n, m, v);
        // A mean of 8000 with variance 10000 and a multiple of 2 gives 7800 to 8200; both ends are
        // then held to 0..65535.
        const double d = std::sqrt(v) * agc.deviationMultiple;
        const double lo = m - d, hi = m + d;
        r.low = lo > 0 ? static_cast<int>(std::min(lo, 65535.0)) : 0;
        r.high = hi >= 65536 ? 65535 : (hi > 0 ? static_cast<int>(hi) : 0);
        return true;
    }
    case 4:
        // The caller answers false with an empty range at 0, which it then widens by the span.
        if (!denseMode)
            return false;
        // Cuts 2 % from each end, then narrows the dense band to the outermost bins holding more
        // than 100 pixels. Without such a bin the band stays the whole range.
        Tails(h, static_cast<float>(n) * 0.02f, r);
        r.denseLow = r.low;
        r.denseHigh = r.high;
        for (int v = r.low; v < r.high; ++v)
            if (h[v] > 100) {
                r.denseLow = v;
                break;
            }
        for (int v = r.high - 1; v >= r.low; --v)
            if (h[v] > 100) {
                r.denseHigh = v;
                break;
            }
        r.dense = true;
        return true;
    default: return false;
    }
}

// Drops the fraction, so 254.9 becomes 254. The negated test also sends NaN to 0, which a mapping
// over an empty range can produce.
std::uint8_t ToGrey(double g) {
    if (!(g > 0))
        return 0;
    if (g >= 255)
        return 255;
    return static_cast<std::uint8_t>(g);
}

} // namespace

// Clips the 256-bin histogram at the limit and maps each grey level through the cumulative sums.
void PlateauEqualise(std::uint8_t* grey, int n, double limit) {
    // A limit below one pixel would empty every bin; one pixel a level is the flattest sound mapping.
    limit = std::max(limit, 1.0);
    std::uint32_t h[256] = {};
    for (int i = 0; i < n; ++i)
        ++h[grey[i]];
    float cumulative[256];
    float sum = 0;
    for (int k = 0; k < 256; ++k) {
        // The limit is floored so that a clipped bin is a whole number: at 2.7 a bin of 10 counts
        // as 2.
        const double bin = h[k] > limit ? std::floor(limit) : h[k];
        sum += static_cast<float>(bin);
        cumulative[k] = sum;
    }
    // Only an image without pixels gets here with a zero sum; returning avoids the division by it.
    if (!(cumulative[255] > 0))
        return;
    std::uint8_t lut[256];
    // With limit 2 and bins of 10, 1 and 5 pixels, the clipped bins are 2, 1, 2 and the sums 2, 3,
    // 5, so the levels map to 102, 153 and 255.
    for (int k = 0; k < 256; ++k)
        lut[k] = static_cast<std::uint8_t>(static_cast<int>(cumulative[k] * 255.0f / cumulative[255]));
    for (int i = 0; i < n; ++i)
        grey[i] = lut[grey[i]];
}

// Derives a clip limit from the histogram's shape: it looks for a knee outwards from each
// quartile, counts the pixels beyond the knees, and scales the ratio of middle to tails by a
// weight for spread and skew.
double AdaptivePlateauA(const std::uint8_t* grey, int n, const IRF_AGC_SETTINGS_T& agc) {
    std::uint32_t h[256] = {};
    for (int i = 0; i < n; ++i)
        ++h[grey[i]];
    std::uint64_t c[256];
    std::uint64_t total = 0;
    for (int k = 0; k < 256; ++k)
        c[k] = total += h[k];
    const double N = static_cast<double>(total);
    int first = 0, last = 255;
    while (first < 255 && h[first] == 0)
        ++first;
    while (last > 0 && h[last] == 0)
        --last;
    // The highest level whose running sum is at most f * N, or 0 if there is none. With sums 5,
    // 30, 60, 100 over four levels, 0.25 gives level 0 and 0.75 gives level 2.
    auto percentile = [&](double f) {
        int p = 0;
        for (int k = 0; k < 256; ++k)
            if (static_cast<double>(c[k]) <= f * N)
                p = k;
        return p;
    };
    const int p1 = percentile(0.01), p25 = percentile(0.25), p75 = percentile(0.75), p9999 = percentile(0.9999);
    std::uint32_t s[256];
    s[0] = h[0] + h[1];
    s[255] = h[254] + h[255];
    for (int k = 1; k < 255; ++k)
        s[k] = h[k - 1] + h[k] + h[k + 1];
    // The step that counts as a knee grows with the occupied width: levels 40 to 240 and a factor
    // of 0.5 need a step above 100.
    const double th = (last - first) * static_cast<double>(agc.kneeFactor);
    int lowerKnee = p25 > 0 ? p25 - 1 : 0;
    // The difference is unsigned, so a fall wraps to a huge value and passes the threshold as a
    // steep rise does. If no step passes, the knee stays just under the quartile.
    for (int k = p25 - 1; k > 1; --k)
        if (static_cast<double>(static_cast<std::uint32_t>(s[k] - s[k - 1])) > th) {
            lowerKnee = k;
            break;
        }
    int upperKnee = p75 - 1;
    for (int k = p75; k <= 253; ++k)
        if (static_cast<double>(static_cast<std::uint32_t>(s[k + 1] - s[k])) > th) {
            upperKnee = k + 1;
            break;
        }
    double below = 0, above = 0;
    for (int k = first; k <= lowerKnee - 1; ++k)
        below += h[k];
    for (int k = std::max(upperKnee + 1, 0); k <= last; ++k)
        above += h[k];
    const int r = p9999 - p1;
    const double a = r == 0 ? 1.0 : (r > 255 ? 1.0 - 255.0 / r : 1.0 - r / 255.0);
    // With p1 = 10, p25 = 40 and p75 = 110, b is 1 - 30/100 = 0.7. The equality tests keep the
    // divisor from being zero.
    const double b = (p1 == p25 || p1 == p75) ? 1.0 : 1.0 - static_cast<double>(p25 - p1) / (p75 - p1);
    const double weight = std::max(std::max(b, 0.1) * std::max(a, 0.1), 0.3);
    // Nothing in either tail leaves nothing to protect: no bin is clipped.
    if (below + above == 0)
        return N;
    // Knees that meet or cross would make the divisor zero or negative.
    const int kneeDistance = std::max(upperKnee - lowerKnee, 1);
    const double tail = (lowerKnee - p1 < p9999 - upperKnee) ? above : below;
    // Weight 0.3, N = 1000, 100 pixels above, 50 below and a distance of 50 give 0.3 * 850 / 150 *
    // 100 / 50 = 3.4 when the upper tail is chosen.
    return weight * (N - above - below) / (below + above) * tail / kneeDistance;
}

// Smooths the histogram, collects its valleys, and returns the median of those from the
// deepest-populated one onwards, at least 10.
double AdaptivePlateauB(const std::uint8_t* grey, int n) {
    std::uint32_t h[256] = {};
    for (int i = 0; i < n; ++i)
        ++h[grey[i]];
    std::vector<std::int64_t> v, d;
    for (int k = 1; k <= 254; ++k) {
        // The median of three neighbours removes single spikes: 4, 90, 6 becomes 6. Zero medians
        // are dropped, so positions in v are not grey levels.
        std::uint32_t m[3] = {h[k - 1], h[k], h[k + 1]};
        std::sort(m, m + 3);
        if (m[1] == 0)
            continue;
        d.push_back(v.empty() ? 0 : static_cast<std::int64_t>(m[1]) - v.back());
        v.push_back(m[1]);
    }
    std::vector<std::int64_t> valleys;
    std::size_t largest = 0;
    for (std::size_t i = 2; i < v.size(); ++i) {
        // A valley is a fall, a smaller step, then a rise. For v = 100, 40, 45, 120 the steps are
        // -60, 5, 75, and 45 is recorded.
        if (d[i - 2] < 0 && 0 < d[i] && std::llabs(d[i - 1]) < std::min(std::llabs(d[i]), std::llabs(d[i - 2]))) {
            valleys.push_back(v[i - 1]);
            if (valleys.back() >= valleys[largest])
                largest = valleys.size() - 1;
        }
    }
    double candidate = 10;
    if (!valleys.empty()) {
        // Valleys 30, 80, 50, 20 have their largest at index 1; the rest sorts to 80, 50, 20 and
        // the middle one, 50, is taken.
        std::sort(valleys.begin() + static_cast<std::ptrdiff_t>(largest), valleys.end(), std::greater<>());
        candidate = static_cast<double>(valleys[largest + (valleys.size() - largest) / 2]);
    }
    return std::max(candidate, 10.0);
}

namespace {

// The Rv forms refuse WZ models. The corrected forms need correction parameters and are the ones
// in which automatic mode 4 finds a range.
enum class Form { Plain, PlainRv, Corrected, CorrectedRv };

// Settles the scale, then the frame to map, then the raw range, and last writes the grey image.
// Level and span are input in manual mode; automatic modes read the span where they need a width,
// then overwrite both. The AGC settings also carry state from one call to the next.
IRF_RESULT_T RenderGrey(Form form, std::uint8_t* grey, IRF_IR_CAM_DATA_T* data, int n, const float* wzTable,
                        const IRF_CORRECTION_PARAM_T* param, float* level, float* span, IRF_AGC_SETTINGS_T* agc) {
    if (!grey || !data || !level || !span || !agc || !data->pFrame || n < 0)
        return IRF_BUFFER_ALLOCATION_ERROR;
    const bool rvOnly = form == Form::PlainRv || form == Form::CorrectedRv;
    const bool corrected = form == Form::Corrected || form == Form::CorrectedRv;
    const std::uint8_t model = data->cameraInfo.modelCode;
    if (rvOnly && model < IRF_MODEL_RV_BUILTIN)
        return IRF_HANDLE_ERROR;
    if (static_cast<std::uint32_t>(n) > data->frameCapacity)
        return IRF_BUFFER_ALLOCATION_ERROR;
    if (corrected && !param)
        return IRF_BUFFER_ALLOCATION_ERROR;
    CameraScale scale;
    if (!ScaleOf(*data, wzTable, scale))
        return scale.kind == CameraScale::WzSmall ? IRF_BUFFER_ALLOCATION_ERROR : IRF_HANDLE_ERROR;

    // The frame to map: WZ frames are corrected into a copy in the corrected forms.
    const std::uint16_t* frame = data->pFrame;
    // Owns the corrected pixels that frame points to until the mapping ends; the record's own
    // frame is left unchanged.
    std::vector<std::uint16_t> copy;
    if (corrected && (scale.kind == CameraScale::WzSmall || scale.kind == CameraScale::Wz640)) {
        copy.assign(frame, frame + n);
        double k = 0.05, ambient = param->ambientTemp;
        if (data->cameraInfo.resolutionCode != 1) {
            // The table becomes necessary here even for a Wz640 record, which ScaleOf accepts
            // without one.
            if (!wzTable)
                return IRF_BUFFER_ALLOCATION_ERROR;
            CameraScale table{CameraScale::WzSmall, wzTable, 0, nullptr};
            k = 0;
            ambient = table.R(param->ambientTemp);
        }
        // Undoes a mix of object and ambient signal. With k = 0.05, emissivity 0.75, transmission
        // 1 and ambient 20, dd is 0.8 and c is -4, so a reading of 36 becomes 32 / 0.8 = 40.
        const double dd = (k + param->emissivity) * param->transmission;
        const double c = (dd - 1) * ambient;
        // Zero emissivity or transmission leaves nothing to divide by: the frame stays as it came.
        if (dd != 0) {
            for (int i = 0; i < n; ++i) {
                double raw;
                if (scale.kind == CameraScale::WzSmall)
                    raw = std::trunc((frame[i] + c) / dd);
                else
                    raw = scale.R(static_cast<float>((scale.T(frame[i]) + c) / dd));
                copy[i] = static_cast<std::uint16_t>(std::clamp(raw, 0.0, 65535.0));
            }
        }
        frame = copy.data();
    }
    // RvRanged pixels are not corrected one by one. The level is converted instead: uncorrected
    // before a manual range is looked up, corrected after an automatic one is found.
    const bool rvCorrection = corrected && scale.kind == CameraScale::RvRanged && !IsStandardCorrection(*param);

    // The smoothed frame serves only to find the range; the grey values come from frame.
    const std::uint16_t* histSource =
        (scale.kind == CameraScale::RvRanged && data->pSmoothed) ? data->pSmoothed : frame;

    RawRange r;
    const float halfSpan = *span / 2;
    // Level 30 and span 10 ask for the counts at 25 and 35, which are 5500 and 6500 on a Wz640
    // scale at 0.01 per count.
    if (agc->manual) {
        float lv = *level;
        if (rvCorrection)
            lv = UncorrectTemperature(lv, *param);
        r.low = scale.R(lv - halfSpan);
        r.high = scale.R(lv + halfSpan);
    } else if (agc->autoMode == 3) {
        const auto h = RawHistogram(histSource, n);
        double m, v;
        MeanAndVariance(h, n, m, v);
        // Mode 3 centres the caller's span on the temperature of the mean count.
        const float lv = scale.T(static_cast<int>(std::clamp(m, 0.0, 65535.0)));
        r.low = scale.R(lv - halfSpan);
        r.high = scale.R(lv + halfSpan);
    } else {
        const auto h = RawHistogram(histSource, n);
        if (!FindRange(h, n, *agc, corrected, r))
            r.low = r.high = 0;
        if (r.low == r.high) {
            // An empty range is widened to the caller's span around its temperature, which must be
            // read before low is replaced.
            const float lv = scale.T(r.low);
            r.high = scale.R(lv + halfSpan);
            r.low = scale.R(lv - halfSpan);
            // At the bottom of a scale there is nothing to show below the level, so low is pinned
            // there and not looked up half a span lower.
            switch (scale.kind) {
            case CameraScale::WzSmall:
            case CameraScale::Wz640:
                if (lv <= -20)
                    r.low = scale.R(lv);
                break;
            case CameraScale::RvFixed:
                if (lv <= (scale.rangeCode == 1 ? -10.0f : -30.0f))
                    r.low = 2000;
                break;
            case CameraScale::RvRanged:
                if (lv <= scale.range->lowerTemp)
                    r.low = scale.range->lowestRaw;
                break;
            }
        }
    }
    // The limits come before T reads the range, so the reported level and span describe the counts
    // that are mapped.
    switch (scale.kind) {
    case CameraScale::RvFixed:
        r.low = std::max(r.low, 2000);
        r.high = std::min(r.high, 14000);
        break;
    case CameraScale::RvRanged:
        r.low = std::clamp<int>(r.low, scale.range->lowestRaw, scale.range->highestRaw);
        r.high = std::clamp<int>(r.high, scale.range->lowestRaw, scale.range->highestRaw);
        break;
    // These caps are 6470 degrees with range code 1 and 120 degrees otherwise.
    case CameraScale::Wz640: r.high = std::min(r.high, scale.rangeCode == 1 ? 65000 : 15000); break;
    case CameraScale::WzSmall: break;
    }
    // Reports the range in use: 20 to 40 degrees gives span 20 and level 30.
    if (!agc->manual) {
        *span = scale.T(r.high) - scale.T(r.low);
        *level = scale.T(r.low) + *span / 2;
        if (rvCorrection)
            *level = CorrectTemperature(*level, *param);
    }
    // This changes only the value handed back, not the range mapped below; it is the width a later
    // call starts from.
    if (*span < 6)
        *span = 6;

    const double L = r.low, H = r.high;
    switch (agc->mapping) {
    case 0: {
        const double f = agc->floorLevel;
        if (r.dense && !agc->manual) {
            const double DL = r.denseLow, DH = r.denseHigh;
            // s and b are the linear greys of the band's ends, pushed outwards so the band gets
            // more contrast. With L = 0, H = 1000 and a band of 400 to 600 they are 153 and 102, v
            // is 0.8, and S = 173.4 and B = 81.6 widen the band from 51 to 91.8 levels.
            const double s = (DH - L) * 255 / (H - L), b = (DL - L) * 255 / (H - L);
            const double v = 1 - (s - b) / 255;
            const double S = 255 - (255 - s) * v, B = b * v;
            for (int i = 0; i < n; ++i) {
                const double x = frame[i];
                double g;
                if (x <= DL)
                    g = (x - L) * (B - f) / (DL - L) + f;
                else if (x <= DH)
                    g = (x - DL) * (S - B - f) / (DH - DL) + f + B;
                else
                    g = (x - DH) * (255 - S - f) / (H - DH) + f + S;
                grey[i] = ToGrey(g);
            }
        } else {
            // With f = 15 and a range of 1000 to 2000 the factor is 0.24, so a count of 1500
            // becomes 135.
            const float scaleF = static_cast<float>((255.0 - f) / (H - L));
            for (int i = 0; i < n; ++i)
                grey[i] = ToGrey(static_cast<float>(frame[i] - L) * scaleF + f);
        }
        break;
    }
    case 2:
    case 3:
    case 4: {
        // The linear image must be written first, since the plateau functions take their
        // histograms from it.
        for (int i = 0; i < n; ++i)
            grey[i] = ToGrey((frame[i] - L) * 255.0 / (H - L));
        if (agc->mapping == 2) {
            PlateauEqualise(grey, n, agc->plateauLimit);
            break;
        }
        const double candidate = agc->mapping == 3 ? AdaptivePlateauA(grey, n, *agc) : AdaptivePlateauB(grey, n);
        // The plateau of the preceding call, with zero meaning there was none; a camera's settings
        // must therefore be kept between its frames.
        double state = agc->smoothedPlateau;
        if (state == 0)
            state = candidate;
        double used = candidate;
        // Holds back a sudden jump: with state 100 a candidate of 180 is not used.
        if (agc->mapping == 4 && std::fabs(used - state) > 50)
            used = state;
        const double w = agc->smoothingWeight;
        // State 100, used 140 and weight 0.25 give a limit of 110. The value stored for the next
        // call is the 140, not the blend.
        double limit = (1 - w) * state + w * used;
        if (agc->mapping == 4)
            limit = std::trunc(limit);
        agc->smoothedPlateau = static_cast<float>(used);
        PlateauEqualise(grey, n, limit);
        break;
    }
    default: {
        const double p = agc->gamma;
        // Together with the power below this is (255 * (x - L) / (H - L)) to the power p, so p = 1
        // is the linear mapping. Counts under L give NaN for a fractional p, which ToGrey makes 0.
        const double k = std::pow(255.0 / (H - L), p);
        for (int i = 0; i < n; ++i)
            grey[i] = ToGrey(std::pow(frame[i] - L, p) * k);
        break;
    }
    }
    return IRF_OK;
}

} // namespace
} // namespace qvlink

using qvlink::Form;

QVLINK_API IRF_RESULT_T GetImage(std::uint8_t* grey, IRF_IR_CAM_DATA_T* data, int pixelCount, const float* wzTable,
                                 float* level, float* span, IRF_AGC_SETTINGS_T* agc) {
    return qvlink::RenderGrey(Form::Plain, grey, data, pixelCount, wzTable, nullptr, level, span, agc);
}

QVLINK_API IRF_RESULT_T GetImageRV(std::uint8_t* grey, IRF_IR_CAM_DATA_T* data, int pixelCount, float* level,
                                   float* span, IRF_AGC_SETTINGS_T* agc) {
    // No table is needed, because this form turns away WZ models before one would be read.
    return qvlink::RenderGrey(Form::PlainRv, grey, data, pixelCount, nullptr, nullptr, level, span, agc);
}

QVLINK_API IRF_RESULT_T GetCorrectedImage(std::uint8_t* grey, IRF_IR_CAM_DATA_T* data, int pixelCount,
                                          const float* wzTable, const IRF_CORRECTION_PARAM_T* param, float* level,
                                          float* span, IRF_AGC_SETTINGS_T* agc) {
    return qvlink::RenderGrey(Form::Corrected, grey, data, pixelCount, wzTable, param, level, span, agc);
}

QVLINK_API IRF_RESULT_T GetCorrectedImageRV(std::uint8_t* grey, IRF_IR_CAM_DATA_T* data, int pixelCount,
                                            const IRF_CORRECTION_PARAM_T* param, float* level, float* span,
                                            IRF_AGC_SETTINGS_T* agc) {
    return qvlink::RenderGrey(Form::CorrectedRv, grey, data, pixelCount, nullptr, param, level, span, agc);
}
