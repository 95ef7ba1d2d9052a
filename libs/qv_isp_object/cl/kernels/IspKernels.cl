// Device program of the OpenCL image engine. The host binds every argument by position,
// so the parameter order of each kernel is part of the engine's interface.
#pragma OPENCL EXTENSION cl_khr_fp64 : enable
// Keep a*b+c as two roundings so results match the host arithmetic bit for bit.
#pragma OPENCL FP_CONTRACT OFF

// Empty reduction slots: the integer 0x0FFFFFFF seen as a float (268435456.0).
#define EMPTY_MIN ((float)268435455)
#define EMPTY_MAX ((float)-268435455)

// ---------------------------------------------------------------------------------------------
// Conversion, geometry and correction

__kernel void Raw2Temp(__global float* _temp_buf, __global const ushort* _raw_data,
                       __global const float* _table, ushort _min_level, ushort _max_level)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int w = get_global_size(0);
    const int i = y * w + x;
    ushort level = _raw_data[i];
    if (level < _min_level) level = _min_level;
    if (level > _max_level) level = _max_level;
    _temp_buf[i] = _table[level];
}

__kernel void MirrorFlip(__global ushort* _filtered_raw_data, __global const ushort* _raw_data,
                         int _mirror, int _flip)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int w = get_global_size(0), h = get_global_size(1);
    const int ox = (_mirror == 1) ? (w - 1 - x) : x;
    const int oy = (_flip == 1) ? (h - 1 - y) : y;
    _filtered_raw_data[oy * w + ox] = _raw_data[y * w + x];
}

float RelativeRadiance(float t)
{
    return 1.0f / (exp(14387.752f / (9.364f * (t + 273.15f) + 178.4f)) - 1.0f);
}

__kernel void TempCorr(__global float* _temp_buf, float _em, float _tr, float _at, float _zero_offset,
                       float _min_temp, float _max_temp)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int i = y * get_global_size(0) + x;
    const float et = _em * _tr;
    const float so = RelativeRadiance(_temp_buf[i]);
    const float sa = RelativeRadiance(_at);
    const float s = (0.95f / et) * so + ((et - 0.95f) / et) * sa;
    float t = 14387.752f / (9.364f * log(1.0f / s + 1.0f)) - 178.4f / 9.364f - 273.15f + _zero_offset;
    if (isnan(t))
        t = _min_temp - 2.0f;
    else if (isinf(t))
        t = (t > 0.0f) ? _max_temp + 1.0f : _min_temp - 1.0f;
    else
        t = fmin(fmax(t, _min_temp), _max_temp);
    _temp_buf[i] = t;
}

// ---------------------------------------------------------------------------------------------
// Grey-level mapping

__kernel void LinearAGC(__global uchar* _grey_img, __global const float* _value_buf,
                        __global const float* _min_value, __global const float* _max_value)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int i = y * get_global_size(0) + x;
    const float mn = _min_value[0];
    const float gain = 256.0f / (_max_value[0] - mn);
    _grey_img[i] = convert_uchar_sat_rtz(gain * (_value_buf[i] - mn));
}

__kernel void PEAGC(__global uchar* _grey_img, __global const float* _value_buf, __global const int* _cdf,
                    __global const float* _min_value, __global const float* _max_value, int _classes)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int i = y * get_global_size(0) + x;
    const float mn = _min_value[0];
    const float rdiv = (float)_classes / (_max_value[0] - mn);
    int k = convert_int_sat_rtz((_value_buf[i] - mn) * rdiv);
    k = clamp(k, 0, _classes - 1);
    const float span = (float)(_cdf[_classes - 1] - _cdf[0]);
    _grey_img[i] = convert_uchar_sat_rtz(256.0f * (float)(_cdf[k] - _cdf[0]) / span);
}

__kernel void GreyLevelValue(__global float* _value_buf, __global const float* _min_value,
                             __global const float* _max_value)
{
    const int g = get_global_id(0);
    const float mn = _min_value[0];
    _value_buf[g] = (float)g * ((_max_value[0] - mn) / 256.0f) + mn;
}

__kernel void HistogramGreyLevelValue(__global float* _value_buf, __global const int* _cdf,
                                      __global const float* _min_value, __global const float* _max_value,
                                      int _classes)
{
    const int g = get_global_id(0);
    const float gv = (float)g;
    const float mn = _min_value[0];
    const float mult = 256.0f / (float)(_cdf[_classes - 1] - _cdf[0]);
    const float rdiv = (float)_classes / (_max_value[0] - mn);
    int st = 0, ed = _classes - 1, mid = _classes / 2;
    float c1 = -1.0f, c2 = mult * (float)(_cdf[mid] - _cdf[0]), c3 = 257.0f;
    int answer = -1;
    for (int step = 0; step < 16; ++step) {
        if (c1 <= gv && gv <= c2) {
            if (st + 1 == mid) { answer = st; break; }
            ed = mid;
            mid = (st + ed) / 2;
            c3 = c2;
            c2 = mult * (float)(_cdf[mid] - _cdf[0]);
        } else if (c2 <= gv && gv <= c3) {
            if (mid + 1 == ed) { answer = mid; break; }
            st = mid;
            mid = (st + ed) / 2;
            c1 = c2;
            c2 = mult * (float)(_cdf[mid] - _cdf[0]);
        }
    }
    _value_buf[g] = (answer >= 0) ? (float)answer / rdiv + mn : -1.0f;
}

// ---------------------------------------------------------------------------------------------
// Detail enhancement

__kernel void HDDE(__global float* _h_avg, __global const float* _temp, __global const float* _min_value,
                   __global const float* _max_value)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int w = get_global_size(0);
    const float th = 0.15f * (_max_value[0] - _min_value[0]);
    const float c = _temp[y * w + x];
    float sum = 0.0f;
    int count = 0;
    for (int xx = max(x - 3, 0); xx <= min(x + 3, w - 1); ++xx) {
        const float v = _temp[y * w + xx];
        if (fabs(v - c) <= th) { sum += v; ++count; }
    }
    _h_avg[y * w + x] = sum / (float)count;
}

__kernel void VDDE(__global uchar* _output, __global const float* _h_avg, __global const float* _temp,
                   __global const float* _min_value, __global const float* _max_value, float _dde_gain)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int w = get_global_size(0), h = get_global_size(1);
    const float th = 0.15f * (_max_value[0] - _min_value[0]);
    const float c = _temp[y * w + x];
    float sum = 0.0f;
    int count = 0;
    for (int yy = max(y - 3, 0); yy <= min(y + 3, h - 1); ++yy) {
        const float d = _h_avg[yy * w + x] - c;
        if (fabs(d) <= th) { sum += d; ++count; }
    }
    const float avg = sum / (float)count;
    const int i = y * w + x;
    _output[i] = convert_uchar_sat_rtz((float)_output[i] - avg * _dde_gain);
}

__kernel void Avg2D(__global float* _dst, __global const float* _src, int _r)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int w = get_global_size(0), h = get_global_size(1);
    float sum = 0.0f;
    int count = 0;
    for (int yy = max(y - _r, 0); yy <= min(y + _r, h - 1); ++yy)
        for (int xx = max(x - _r, 0); xx <= min(x + _r, w - 1); ++xx) {
            sum += _src[yy * w + xx];
            ++count;
        }
    _dst[y * w + x] = sum / (float)count;
}

__kernel void Var2D(__global float* _dst, __global const float* _src, __global const float* _mean, int _r)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int w = get_global_size(0), h = get_global_size(1);
    const float m = _mean[y * w + x];
    float sum = 0.0f;
    int count = 0;
    for (int yy = max(y - _r, 0); yy <= min(y + _r, h - 1); ++yy)
        for (int xx = max(x - _r, 0); xx <= min(x + _r, w - 1); ++xx) {
            const float d = _src[yy * w + xx] - m;
            sum += d * d;
            ++count;
        }
    _dst[y * w + x] = sum / (float)count;
}

__kernel void GfStep1(__global float* _a, __global float* _b, float _e, __global const float* _mean,
                      __global const float* _var)
{
    const int i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    const float a = _var[i] / (_var[i] + _e);
    _a[i] = a;
    _b[i] = (1.0f - a) * _mean[i];
}

__kernel void GfStep2(__global float* _dst, __global const float* _mean_a, __global const float* _mean_b,
                      __global const float* _src)
{
    const int i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    _dst[i] = _mean_a[i] * _src[i] + _mean_b[i];
}

__kernel void HadamardProduct(__global float* _dst, __global const float* _src1, __global const float* _src2)
{
    const int i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    _dst[i] = _src1[i] * _src2[i];
}

__kernel void PDDEStep1(__global float* _p, __global const float* _pp, __global const float* _mean_a2, int _r)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int w = get_global_size(0), h = get_global_size(1);
    float mn = FLT_MAX, mx = -FLT_MAX, sum = 0.0f;
    int count = 0;
    for (int yy = max(y - _r, 0); yy <= min(y + _r, h - 1); ++yy)
        for (int xx = max(x - _r, 0); xx <= min(x + _r, w - 1); ++xx) {
            const float v = _pp[yy * w + xx];
            mn = fmin(mn, v);
            mx = fmax(mx, v);
            sum += _mean_a2[yy * w + xx];
            ++count;
        }
    const float m = sum / (float)count;
    _p[y * w + x] = fmin((_pp[y * w + x] - mn) / (mx - mn), m + sqrt(m));
}

__kernel void PDDEStep2(__global uchar* _grey_img, __global const float* _p, __global const float* _gf1,
                        __global const float* _gf2, float _lambda)
{
    const int i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    _grey_img[i] = convert_uchar_sat_rtz((float)_grey_img[i] + _p[i] * (_gf1[i] - _gf2[i]) * _lambda);
}

// ---------------------------------------------------------------------------------------------
// Palette and isotherm

__kernel void Grey2Palette16(__global ushort* _paletted_img, __global const uchar* _grey_img,
                             __global const uchar* _palette)
{
    const int i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    const int e = 3 * _grey_img[i];
    _paletted_img[i] = (ushort)(((_palette[e] & 248) << 8) | ((_palette[e + 1] & 252) << 3) | (_palette[e + 2] >> 3));
}

__kernel void Grey2Palette24(__global uchar* _paletted_img, __global const uchar* _grey_img,
                             __global const uchar* _palette)
{
    const int i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    const int e = 3 * _grey_img[i];
    _paletted_img[3 * i] = _palette[e];
    _paletted_img[3 * i + 1] = _palette[e + 1];
    _paletted_img[3 * i + 2] = _palette[e + 2];
}

__kernel void Grey2Palette32(__global uchar* _paletted_img, __global const uchar* _grey_img,
                             __global const uchar* _palette)
{
    const int i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    const int e = 3 * _grey_img[i];
    _paletted_img[4 * i] = _palette[e];
    _paletted_img[4 * i + 1] = _palette[e + 1];
    _paletted_img[4 * i + 2] = _palette[e + 2];
    _paletted_img[4 * i + 3] = 0;
}

__kernel void DrawIsotherm(__global uchar* _iso_img, __global const uchar* _grey_img, __global const float* _temp,
                           int _track_by_val, int _min_color, int _max_color, float _min_value, float _max_value,
                           int _r, int _g, int _b)
{
    const int i = get_global_id(1) * get_global_size(0) + get_global_id(0);
    bool paint;
    if (_track_by_val == 1) {
        const float t = _temp[i];
        paint = t >= _min_value && t <= _max_value;
    } else {
        const int g = _grey_img[i];
        paint = g >= _min_color && g <= _max_color;
    }
    if (paint) {
        _iso_img[4 * i] = (uchar)_r;
        _iso_img[4 * i + 1] = (uchar)_g;
        _iso_img[4 * i + 2] = (uchar)_b;
        _iso_img[4 * i + 3] = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Filters

__kernel void BoxBlur(__global float* _value_buf, __global const double* _acbuf, __global const float* _mul, int _w)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int w = get_global_size(0), h = get_global_size(1);
    const int x1 = x - _w - 1, x2 = min(x + _w, w - 1);
    const int y1 = y - _w - 1, y2 = min(y + _w, h - 1);
    double sum = _acbuf[y2 * w + x2];
    if (x1 >= 0) sum -= _acbuf[y2 * w + x1];
    if (y1 >= 0) sum -= _acbuf[y1 * w + x2];
    if (x1 >= 0 && y1 >= 0) sum += _acbuf[y1 * w + x1];
    _value_buf[y * w + x] = (float)(sum * (double)_mul[y * w + x]);
}

// Launched over the interior with a global offset of (1, 1).
__kernel void SharpeningFilter(__global float* _value_buf, __global const float* _tmp_buf)
{
    const int x = get_global_id(0), y = get_global_id(1);
    const int w = get_global_size(0) + 2;
    const int i = y * w + x;
    const float c = _tmp_buf[i];
    _value_buf[i] = (8.0f * c - _tmp_buf[i - w] - _tmp_buf[i - 1] - _tmp_buf[i + 1] - _tmp_buf[i + w]) * 0.25f;
}

// ---------------------------------------------------------------------------------------------
// Reductions: each work-group writes one result at its group index; the host combines them.

// The work-group's minimum and maximum of what its work-items hold, written at the group's index. Every
// work-item of the group calls it.
void GroupMinMax(float mn, float mx, __global float* _min_data, __global float* _max_data,
                 __local float* _s_min_data, __local float* _s_max_data)
{
    const int t = get_local_id(0), L = get_local_size(0);
    _s_min_data[t] = mn;
    _s_max_data[t] = mx;
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int s = L / 2; s > 0; s >>= 1) {
        if (t < s) {
            _s_min_data[t] = fmin(_s_min_data[t], _s_min_data[t + s]);
            _s_max_data[t] = fmax(_s_max_data[t], _s_max_data[t + s]);
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    if (t == 0) {
        _min_data[get_group_id(0)] = _s_min_data[0];
        _max_data[get_group_id(0)] = _s_max_data[0];
    }
}

__kernel void Reduce(__global float* _min_data, __global float* _max_data, __global const float* _idata, int _n,
                     __local float* _s_min_data, __local float* _s_max_data)
{
    const int t = get_local_id(0), L = get_local_size(0);
    const int i = get_group_id(0) * 2 * L + t;
    float mn = FLT_MAX, mx = -FLT_MAX;
    if (i < _n) { mn = _idata[i]; mx = mn; }
    if (i + L < _n) { mn = fmin(mn, _idata[i + L]); mx = fmax(mx, _idata[i + L]); }
    GroupMinMax(mn, mx, _min_data, _max_data, _s_min_data, _s_max_data);
}

__kernel void ReduceMin(__global float* _min_data, __global const float* _idata, int _n, __local float* _s_min_data)
{
    const int t = get_local_id(0), L = get_local_size(0);
    const int i = get_group_id(0) * 2 * L + t;
    float mn = FLT_MAX;
    if (i < _n) mn = _idata[i];
    if (i + L < _n) mn = fmin(mn, _idata[i + L]);
    _s_min_data[t] = mn;
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int s = L / 2; s > 0; s >>= 1) {
        if (t < s) _s_min_data[t] = fmin(_s_min_data[t], _s_min_data[t + s]);
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    if (t == 0) _min_data[get_group_id(0)] = _s_min_data[0];
}

__kernel void ReduceMax(__global float* _max_data, __global const float* _idata, int _n, __local float* _s_max_data)
{
    const int t = get_local_id(0), L = get_local_size(0);
    const int i = get_group_id(0) * 2 * L + t;
    float mx = -FLT_MAX;
    if (i < _n) mx = _idata[i];
    if (i + L < _n) mx = fmax(mx, _idata[i + L]);
    _s_max_data[t] = mx;
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int s = L / 2; s > 0; s >>= 1) {
        if (t < s) _s_max_data[t] = fmax(_s_max_data[t], _s_max_data[t + s]);
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    if (t == 0) _max_data[get_group_id(0)] = _s_max_data[0];
}

__kernel void ReduceROI(__global float* _min_data, __global float* _max_data, __global const float* _idata,
                        __global const char* _flag, int _n, __local float* _s_min_data, __local float* _s_max_data)
{
    const int t = get_local_id(0), L = get_local_size(0);
    const int i = get_group_id(0) * 2 * L + t;
    float mn = EMPTY_MIN, mx = EMPTY_MAX;
    if (i < _n && _flag[i] == 1) { mn = _idata[i]; mx = mn; }
    if (i + L < _n && _flag[i + L] == 1) { mn = fmin(mn, _idata[i + L]); mx = fmax(mx, _idata[i + L]); }
    GroupMinMax(mn, mx, _min_data, _max_data, _s_min_data, _s_max_data);
}

// One element a work-item; ties keep the lower slot's entry.
__kernel void ReduceMinMaxPos(__global float* _min_data, __global int* _min_idx, __global float* _max_data,
                              __global int* _max_idx, __global const float* _idata, __global const char* _flag,
                              int _n, __local float* _s_min_data, __local int* _s_min_idx,
                              __local float* _s_max_data, __local int* _s_max_idx)
{
    const int t = get_local_id(0), L = get_local_size(0);
    const int i = get_global_id(0);
    float mn = EMPTY_MIN, mx = EMPTY_MAX;
    if (i < _n && _flag[i] == 1) { mn = _idata[i]; mx = mn; }
    _s_min_data[t] = mn;
    _s_max_data[t] = mx;
    _s_min_idx[t] = i;
    _s_max_idx[t] = i;
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int s = L / 2; s > 0; s >>= 1) {
        if (t < s) {
            if (_s_min_data[t] > _s_min_data[t + s]) {
                _s_min_data[t] = _s_min_data[t + s];
                _s_min_idx[t] = _s_min_idx[t + s];
            }
            if (_s_max_data[t] < _s_max_data[t + s]) {
                _s_max_data[t] = _s_max_data[t + s];
                _s_max_idx[t] = _s_max_idx[t + s];
            }
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    if (t == 0) {
        const int g = get_group_id(0);
        _min_data[g] = _s_min_data[0];
        _min_idx[g] = _s_min_idx[0];
        _max_data[g] = _s_max_data[0];
        _max_idx[g] = _s_max_idx[0];
    }
}

__kernel void ReduceMeanStdev(__global float* _sum_data, __global double* _square_data, __global int* _cnt_data,
                              __global const float* _idata, __global const char* _flag, int _n,
                              __local float* _s_sum, __local double* _s_square, __local int* _s_cnt)
{
    const int t = get_local_id(0), L = get_local_size(0);
    const int i = get_global_id(0);
    float v = 0.0f;
    double sq = 0.0;
    int c = 0;
    if (i < _n && _flag[i] == 1) {
        v = _idata[i];
        sq = (double)(v * v);
        c = 1;
    }
    _s_sum[t] = v;
    _s_square[t] = sq;
    _s_cnt[t] = c;
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int s = L / 2; s > 0; s >>= 1) {
        if (t < s) {
            _s_sum[t] += _s_sum[t + s];
            _s_square[t] += _s_square[t + s];
            _s_cnt[t] += _s_cnt[t + s];
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    if (t == 0) {
        const int g = get_group_id(0);
        _sum_data[g] = _s_sum[0];
        _square_data[g] = _s_square[0];
        _cnt_data[g] = _s_cnt[0];
    }
}

// ---------------------------------------------------------------------------------------------
// Histograms and plateau

int HistogramClass(float v, float mn, float mx, int classes)
{
    return clamp(convert_int_sat_rtz(((v - mn) / (mx - mn)) * (float)classes), 0, classes - 1);
}

__kernel void Histogram(__global int* _hist, __global const float* _value_buf, __global const float* _min_value,
                        __global const float* _max_value, int _classes)
{
    const int i = get_global_id(0);
    const float v = _value_buf[i], mn = _min_value[0], mx = _max_value[0];
    if (!(v >= mn && v <= mx)) return;
    atomic_inc(&_hist[HistogramClass(v, mn, mx, _classes)]);
}

__kernel void HistogramROI(__global int* _hist, __global const float* _value_buf, __global const char* _roi_mask,
                           __global const float* _min_value, __global const float* _max_value, int _classes)
{
    const int i = get_global_id(0);
    if (_roi_mask[i] == 0) return;
    const float v = _value_buf[i], mn = _min_value[0], mx = _max_value[0];
    if (!(v >= mn && v <= mx)) return;
    atomic_inc(&_hist[HistogramClass(v, mn, mx, _classes)]);
}

__kernel void HistogramROI_PE(__global int* _hist, __global const float* _value_buf, __global const char* _roi_mask,
                              __global const float* _min_value, __global const float* _max_value,
                              __global uint* _hist_min, __global uint* _hist_max, __global uint* _hist_min_cnt,
                              __global uint* _hist_max_cnt, int _classes)
{
    const int i = get_global_id(0);
    if (_roi_mask[i] == 0) return;
    const float v = _value_buf[i], mn = _min_value[0], mx = _max_value[0];
    if (v < mn) {
        atomic_inc(_hist_min_cnt);
    } else if (v > mx) {
        atomic_inc(_hist_max_cnt);
    } else if (v >= mn && v <= mx) {
        const int k = HistogramClass(v, mn, mx, _classes);
        atomic_inc(&_hist[k]);
        // The bounds only ever widen: a stale read can only cause an extra atomic, never a lost one.
        if ((uint)k > *(volatile __global uint*)_hist_max)
            atomic_max(_hist_max, (uint)k);
        if ((uint)k < *(volatile __global uint*)_hist_min)
            atomic_min(_hist_min, (uint)k);
    }
}

__kernel void ParallelMin(__global int* _data, int _min_value)
{
    const int i = get_global_id(0);
    _data[i] = min(_data[i], _min_value);
}

__kernel void ParallelMin_PE(__global int* _data, __global uint* _hist_cut, __global uint* _hist_cut_cnt,
                             int _min_value)
{
    const int i = get_global_id(0);
    const int entry = _data[i];
    if (entry > _min_value) {
        atomic_add(_hist_cut, (uint)(entry - _min_value));
        atomic_inc(_hist_cut_cnt);
        _data[i] = _min_value;
    }
}

__kernel void HistogramDistribute_PE(__global int* _hist, __global const uint* _hist_cut, uint _hist_min,
                                     uint _hist_max, uint _hist_add, uint _pe_value)
{
    const int i = get_global_id(0);
    _hist[i] += (int)_hist_add;
}

// Inclusive work-efficient scan of blocks of 2L elements.
__kernel void Prescan(__global int* _odata, __global int* _block_sums, __global const int* _idata, int _n,
                      __local int* _scan_array)
{
    const int t = get_local_id(0), L = get_local_size(0);
    const int i = get_global_id(0);
    _scan_array[2 * t] = (2 * i < _n) ? _idata[2 * i] : 0;
    _scan_array[2 * t + 1] = (2 * i + 1 < _n) ? _idata[2 * i + 1] : 0;
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int stride = 1; stride <= L; stride <<= 1) {
        const int index = (t + 1) * 2 * stride - 1;
        if (index < 2 * L) _scan_array[index] += _scan_array[index - stride];
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    for (int stride = L / 2; stride > 0; stride >>= 1) {
        const int index = (t + 1) * 2 * stride - 1;
        if (index + stride < 2 * L) _scan_array[index + stride] += _scan_array[index];
        barrier(CLK_LOCAL_MEM_FENCE);
    }
    if (2 * i < _n) _odata[2 * i] = _scan_array[2 * t];
    if (2 * i + 1 < _n) _odata[2 * i + 1] = _scan_array[2 * t + 1];
    _block_sums[get_group_id(0)] = _scan_array[2 * L - 1];
}

__kernel void Prescan_addsum(__global int* _odata, __global const int* _block_sums)
{
    const int g = get_group_id(0);
    if (g > 0) _odata[get_global_id(0)] += _block_sums[g - 1];
}
