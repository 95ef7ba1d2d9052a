// Raw counts to temperatures and the radiometric correction of the CPU engine.
#include "ISPVAR.h"

#include <cmath>
#include <limits>

namespace {

using Correction = __qv_camera_isp_sdk_thermal_correction_information__;

bool CorrectionValid(const Correction& c)
{
    // NaN passes on purpose: it ends as a classified NaN.
    return !(c.emissivity <= 0.0f || c.emissivity > 1.0f || c.transmission <= 0.0f || c.transmission > 1.0f);
}

bool IsDefaultCorrection(const Correction& c)
{
    return c.emissivity == 0.95f && c.transmission == 1.0f && c.ambient_temp == 20.0f;
}

float ClampToRange(float v, const IspRangeTable& r)
{
    if (v < r.tempLow)
        v = r.tempLow;
    if (v > r.tempHigh)
        v = r.tempHigh;
    return v;
}

// Result of a correction: NaN and infinities become marker values outside the range, finite values are
// clamped into it; without the range everything finite is 0.
float Classify(float v, const IspRangeTable* r)
{
    if (std::isnan(v))
        return r ? r->tempLow - 2.0f : -2.0f;
    if (std::isinf(v)) {
        if (v < 0)
            return r ? r->tempLow - 1.0f : -1.0f;
        return r ? r->tempHigh + 1.0f : 1.0f;
    }
    return r ? ClampToRange(v, *r) : 0.0f;
}

float RawValue(std::uint16_t raw, const IspRangeTable* r)
{
    if (!r)
        return 0.0f;
    if (raw < r->rawLow)
        return r->tempLow - 0.1f;
    if (raw > r->rawHigh)
        return r->tempHigh + 0.1f;
    return r->table[raw];
}

float ClosedRadiance(float t)
{
    return 1.0f / (std::exp(14387.752f / ((t + 273.15f) * 9.364f + 178.4f)) - 1.0f);
}

float ClosedTemperature(float radiance)
{
    return 14387.752f / (std::log(1.0f / radiance + 1.0f) * 9.364f) - 19.051685f - 273.15f;
}

} // namespace

// Relative radiance of a temperature: table A where its index falls inside, else the closed form.
static inline float Radiance(const float* tableA, float t)
{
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
                         float tau, float o)
{
    const float ra = Radiance(tableA, a);
    const float et = e * tau;
    return {tableA, tableB, range, (et - 0.95f) / et * ra, 0.95f / et, o};
}

inline float Forward(const ForwardSetup& s, float v)
{
    const float rv = Radiance(s.tableA, v);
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

} // namespace

float ISPVAR::ForwardCorrection(float v, float e, float a, float tau, float o, int range) const
{
    return Forward(MakeForward(m_Radiance.data, m_InverseRadiance.data, Range(range), e, a, tau, o), v);
}

float ISPVAR::InverseCorrection(float x, float e, float a, float tau, float o, int range) const
{
    const float* tableA = m_Radiance.data;
    const float rx = Radiance(tableA, x - o);
    const float ra = Radiance(tableA, a);
    const float et = e * tau;
    const float rm = (et * rx - (et - 0.95f) * ra) / 0.95f;
    return Classify(ClosedTemperature(rm), Range(range));
}

__qv_camera_isp_sdk_error_code__ ISPVAR::Raw2Temp(float* temp, const std::uint16_t* raw, int range) const
{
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
                                                        int range) const
{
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
                                                        int range) const
{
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

__qv_camera_isp_sdk_error_code__ ISPVAR::TempCorr(float* temp, const Correction* corr, int range) const
{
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
    for (std::int64_t p = 0; p < n; ++p)
        temp[p] = Forward(setup, temp[p]);
    return SUCCESS;
}
