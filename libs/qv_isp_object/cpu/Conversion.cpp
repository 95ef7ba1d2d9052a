// Raw counts to temperatures and the radiometric correction of the CPU engine.
#include "ISPVAR.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using Correction = __qv_camera_isp_sdk_thermal_correction_information__;

bool CorrectionValid(const Correction& c) {
    // NaN passes on purpose: it ends as a classified NaN.
    return !(c.emissivity <= 0.0f || c.emissivity > 1.0f || c.transmission <= 0.0f || c.transmission > 1.0f);
}

bool IsDefaultCorrection(const Correction& c) {
    return c.emissivity == 0.95f && c.transmission == 1.0f && c.ambient_temp == 20.0f;
}

float ClampToRange(float v, const IspRangeTable& r) {
    if (v < r.tempLow)
        v = r.tempLow;
    if (v > r.tempHigh)
        v = r.tempHigh;
    return v;
}

// Result of a correction: NaN and infinities become marker values outside the range, finite values are
// clamped into it; without the range everything finite is 0.
float Classify(float v, const IspRangeTable* r) {
    if (std::isnan(v))
        return r ? r->tempLow - 2.0f : -2.0f;
    if (std::isinf(v)) {
        if (v < 0)
            return r ? r->tempLow - 1.0f : -1.0f;
        return r ? r->tempHigh + 1.0f : 1.0f;
    }
    return r ? ClampToRange(v, *r) : 0.0f;
}

float RawValue(std::uint16_t raw, const IspRangeTable* r) {
    if (!r)
        return 0.0f;
    if (raw < r->rawLow)
        return r->tempLow - 0.1f;
    if (raw > r->rawHigh)
        return r->tempHigh + 0.1f;
    return r->table[raw];
}

float ClosedRadiance(float t) {
    return 1.0f / (std::exp(14387.752f / ((t + 273.15f) * 9.364f + 178.4f)) - 1.0f);
}

float ClosedTemperature(float radiance) {
    return 14387.752f / (std::log(1.0f / radiance + 1.0f) * 9.364f) - 19.051685f - 273.15f;
}

} // namespace

// Relative radiance of a temperature: table A where its index falls inside, else the closed form.
static inline float Radiance(const float* tableA, float t) {
    const float index = (t + 100.0f) * 1000.0f;
    if (index > -1.0f && index < static_cast<float>(ISPVAR::kRadianceEntries))
        return tableA[static_cast<int>(index)];
    return ClosedRadiance(t);
}

namespace {

// The per-call part of the forward correction, so a frame costs one table read and one interpolation
// per pixel.
struct ForwardSetup {
    const float* tableA;
    const float* tableB;
    const IspRangeTable* range;
    float ambientTerm; // (et - 0.95) / et x ra
    float sceneFactor; // 0.95 / et
    float offset;
};

ForwardSetup MakeForward(const float* tableA, const float* tableB, const IspRangeTable* range, float e, float a,
                         float tau, float o) {
    const float ra = Radiance(tableA, a);
    const float et = e * tau;
    return {tableA, tableB, range, (et - 0.95f) / et * ra, 0.95f / et, o};
}

// The forward correction from the scene radiance on: everything after the table-A read.
inline float ForwardFromRadiance(const ForwardSetup& s, float rv) {
    const float r = (s.ambientTerm + s.sceneFactor * rv) * 100000.0f;
    const float position = r - 176.0f;
    float result;
    if (std::isnan(position)) {
        result = position;
    } else if (position <= -1.0f) {
        result = s.offset - 50.0f;
    } else if (position >= static_cast<float>(ISPVAR::kInverseRadianceEntries - 1)) {
        // Past the end of table B (tiny emissivity times transmission): the closed inverse, which the
        // table approximates, so the result stays continuous and no read leaves the table.
        result = ClosedTemperature(r / 100000.0f) + s.offset;
    } else {
        const int i = static_cast<int>(position);
        const float f = r - static_cast<float>(i + 176);
        result = (1.0f - f) * s.tableB[i] + f * s.tableB[i + 1] + s.offset;
    }
    return Classify(result, s.range);
}

inline float Forward(const ForwardSetup& s, float v) {
    return ForwardFromRadiance(s, Radiance(s.tableA, v));
}

// Table-A position of a value as Radiance computes it; in the table when -1 < position < entries.
inline float RadiancePosition(float t) {
    return (t + 100.0f) * 1000.0f;
}

inline bool InRadianceTable(float position) {
    return position > -1.0f && position < static_cast<float>(ISPVAR::kRadianceEntries);
}

#if defined(__x86_64__)
// Reads the kept corrections eight pixels at a time while all eight fall inside the table and inside
// the kept indices first..last - 1; returns how many pixels it handled.
__attribute__((target("avx2"))) std::int64_t ReadCorrectionsAvx2(float* temp, std::int64_t n, const float* corrected,
                                                                 std::int32_t first, std::int32_t last) {
    const __m256 hundred = _mm256_set1_ps(100.0f);
    const __m256 thousand = _mm256_set1_ps(1000.0f);
    const __m256 minusOne = _mm256_set1_ps(-1.0f);
    const __m256 entries = _mm256_set1_ps(static_cast<float>(ISPVAR::kRadianceEntries));
    const __m256i vfirst = _mm256_set1_epi32(first);
    const __m256i vlast = _mm256_set1_epi32(last);
    std::int64_t p = 0;
    for (; p + 8 <= n; p += 8) {
        const __m256 position = _mm256_mul_ps(_mm256_add_ps(_mm256_loadu_ps(temp + p), hundred), thousand);
        const __m256 in =
            _mm256_and_ps(_mm256_cmp_ps(position, minusOne, _CMP_GT_OQ), _mm256_cmp_ps(position, entries, _CMP_LT_OQ));
        const __m256i index = _mm256_cvttps_epi32(position);
        const __m256i kept = _mm256_andnot_si256(_mm256_cmpgt_epi32(vfirst, index), _mm256_cmpgt_epi32(vlast, index));
        if ((_mm256_movemask_ps(in) & _mm256_movemask_ps(_mm256_castsi256_ps(kept))) != 0xFF)
            break;
        _mm256_storeu_ps(temp + p, _mm256_i32gather_ps(corrected, index, 4));
    }
    return p;
}
#endif

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0; // NOLINT(bugprone-suspicious-memory-comparison): bits on purpose
}

} // namespace

float ISPVAR::ForwardCorrection(float v, float e, float a, float tau, float o, int range) const {
    return Forward(MakeForward(m_Radiance.data, m_InverseRadiance.data, Range(range), e, a, tau, o), v);
}

float ISPVAR::InverseCorrection(float x, float e, float a, float tau, float o, int range) const {
    const float* tableA = m_Radiance.data;
    const float rx = Radiance(tableA, x - o);
    const float ra = Radiance(tableA, a);
    const float et = e * tau;
    const float rm = (et * rx - (et - 0.95f) * ra) / 0.95f;
    return Classify(ClosedTemperature(rm), Range(range));
}

__qv_camera_isp_sdk_error_code__ ISPVAR::Raw2Temp(float* temp, const std::uint16_t* raw, int range) const {
    if (!temp || !raw)
        return INVALID_PARAM;
    const std::int64_t n = PixelCount();
    const IspRangeTable* r = Range(range);
    if (!r) {
        for (std::int64_t p = 0; p < n; ++p)
            temp[p] = 0.0f;
        return SUCCESS;
    }
    // Values outside the raw span already hold T0 - 0.1 and T1 + 0.1 in the table.
    const float* table = r->table;
    for (std::int64_t p = 0; p < n; ++p)
        temp[p] = table[raw[p]];
    return SUCCESS;
}

__qv_camera_isp_sdk_error_code__ ISPVAR::Raw2TempSingle(float* out, std::uint16_t raw, const Correction* corr,
                                                        int range) const {
    if (!out || !corr)
        return INVALID_PARAM;
    if (!CorrectionValid(*corr))
        return INVALID_CORR_INFO;
    const IspRangeTable* r = Range(range);
    const float t = RawValue(raw, r);
    if (IsDefaultCorrection(*corr))
        *out = r ? ClampToRange(t + corr->offset, *r) : 0.0f;
    else
        *out = ForwardCorrection(t, corr->emissivity, corr->ambient_temp, corr->transmission, corr->offset, range);
    return SUCCESS;
}

__qv_camera_isp_sdk_error_code__ ISPVAR::Temp2RawSingle(std::uint16_t* out, float temp, const Correction* corr,
                                                        int range) const {
    if (!out || !corr)
        return INVALID_PARAM;
    if (!CorrectionValid(*corr))
        return INVALID_CORR_INFO;
    const IspRangeTable* r = Range(range);
    if (!r) {
        *out = 0;
        return SUCCESS;
    }
    float x;
    if (IsDefaultCorrection(*corr))
        x = ClampToRange(temp - corr->offset, *r);
    else
        x = InverseCorrection(temp, corr->emissivity, corr->ambient_temp, corr->transmission, corr->offset, range);
    if (std::isnan(x)) {
        *out = 0;
        return SUCCESS;
    }
    std::uint16_t found = r->rawHigh;
    for (int i = 0; i < kRawValues; ++i) {
        if (r->table[i] >= x) {
            found = static_cast<std::uint16_t>(i);
            break;
        }
    }
    *out = found;
    return SUCCESS;
}

__qv_camera_isp_sdk_error_code__ ISPVAR::TempCorr(float* temp, const Correction* corr, int range) const {
    if (!temp || !corr)
        return INVALID_PARAM;
    if (!CorrectionValid(*corr))
        return INVALID_CORR_INFO;
    const std::int64_t n = PixelCount();
    const IspRangeTable* r = Range(range);
    if (IsDefaultCorrection(*corr)) {
        const float o = corr->offset;
        for (std::int64_t p = 0; p < n; ++p)
            temp[p] = r ? ClampToRange(temp[p] + o, *r) : 0.0f;
        return SUCCESS;
    }
    const ForwardSetup setup = MakeForward(m_Radiance.data, m_InverseRadiance.data, r, corr->emissivity,
                                           corr->ambient_temp, corr->transmission, corr->offset);

    // A value's correction depends on it only through its table-A index, so the corrections of the
    // indices a frame meets are kept and each pixel reads its own: the same result as correcting it.
    IspCorrectionCache& cache = m_CorrectionCache;
    if (!cache.valid || !SameBits(cache.emissivity, corr->emissivity) || !SameBits(cache.ambient, corr->ambient_temp) ||
        !SameBits(cache.transmission, corr->transmission) || !SameBits(cache.offset, corr->offset) ||
        cache.range != range) {
        cache.emissivity = corr->emissivity;
        cache.ambient = corr->ambient_temp;
        cache.transmission = corr->transmission;
        cache.offset = corr->offset;
        cache.range = range;
        cache.valid = true;
        cache.first = cache.last = 0;
    }
    if (cache.values.empty())
        cache.values.resize(kRadianceEntries);
    const float* tableA = m_Radiance.data;
    // Makes index i kept, working out the indices between it and those kept already, and some beyond
    // it, so that a scene drifting slowly seldom waits here.
    auto keep = [&](std::int32_t i) {
        constexpr std::int32_t kAhead = 1024;
        auto fill = [&](std::int32_t a, std::int32_t b) {
            for (std::int32_t j = a; j < b; ++j)
                cache.values[j] = ForwardFromRadiance(setup, tableA[j]);
        };
        if (cache.first == cache.last) {
            cache.first = std::max(0, i - kAhead);
            cache.last = std::min(kRadianceEntries, i + kAhead + 1);
            fill(cache.first, cache.last);
        } else if (i < cache.first) {
            const std::int32_t from = std::max(0, i - kAhead);
            fill(from, cache.first);
            cache.first = from;
        } else if (i >= cache.last) {
            const std::int32_t to = std::min(kRadianceEntries, i + kAhead + 1);
            fill(cache.last, to);
            cache.last = to;
        }
    };
    const float* corrected = cache.values.data();
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
#endif
    std::int64_t p = 0;
    while (p < n) {
#if defined(__x86_64__)
        if (wide)
            p += ReadCorrectionsAvx2(temp + p, n - p, corrected, cache.first, cache.last);
#endif
        // A block with a value outside the table or not kept yet, and the tail, one pixel at a time.
        const std::int64_t end = std::min(n, p + 8);
        for (; p < end; ++p) {
            const float position = RadiancePosition(temp[p]);
            if (!InRadianceTable(position)) {
                temp[p] = Forward(setup, temp[p]);
                continue;
            }
            const std::int32_t i = static_cast<std::int32_t>(position);
            keep(i);
            temp[p] = corrected[i];
        }
    }
    return SUCCESS;
}
