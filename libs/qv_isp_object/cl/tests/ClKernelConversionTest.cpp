// Kernels of conversion, geometry, correction and grey-level mapping, on small inputs.
#include "ClTestSupport.h"

#include <cmath>
#include <limits>

namespace qvcl::test {
namespace {

// Runs OpenCL kernels on inputs small enough to work out by hand and compares the results with
// expected values. Each test uploads host vectors as device buffers, obtains a kernel by name,
// binds its arguments by position with the written buffer first, launches it over the input's size
// and reads the buffer back. The tests share no device state, so they can run in any order.
// Expected values are literals or come from small host formulas that mirror the kernel's
// arithmetic.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(ClKernelConversion, Raw2TempClampsToTheRangeBounds) {
    std::vector<float> table(65536);
    // Exact comparison below works because each product used, such as 2000 * 0.01f, rounds to the
    // nearest float, here 20.0f. Other raw values or another scale may need a tolerance.
    for (int r = 0; r < 65536; ++r)
        table[r] = r * 0.01f;
    const std::vector<unsigned short> raw = {0, 1999, 2000, 8000, 14000, 14001, 65535, 5000};
    cl::Buffer out = DeviceBuffer(std::vector<float>(raw.size()));
    cl::Buffer in = DeviceBuffer(raw);
    cl::Buffer tab = DeviceBuffer(table);
    auto k = MakeKernel("Raw2Temp");
    // The casts make the bounds 16 bits wide; bare literals would be int, and OpenCL rejects a
    // scalar whose size differs from the kernel's parameter. Raw 1999 is raised to 2000 and gives
    // 20.0, while 65535 is lowered to 14000 and gives 140.0.
    SetArgs(k, out, in, tab, static_cast<cl_ushort>(2000), static_cast<cl_ushort>(14000));
    Launch(k, cl::NDRange(4, 2));
    const auto t = ReadBack<float>(out, raw.size());
    const float expected[] = {20.0f, 20.0f, 20.0f, 80.0f, 140.0f, 140.0f, 140.0f, 50.0f};
    for (std::size_t i = 0; i < raw.size(); ++i)
        EXPECT_EQ(t[i], expected[i]) << "raw " << raw[i];
}

TEST(ClKernelConversion, MirrorFlipActsPerAxis) {
    // 3 x 2 frame: row 0 = 1 2 3, row 1 = 4 5 6.
    const std::vector<unsigned short> frame = {1, 2, 3, 4, 5, 6};
    struct Case {
        int mirror, flip;
        std::vector<unsigned short> expected;
    };
    // Only the value 1 switches an axis on. The rows with 2 pin this down: mirror 1 with flip 2
    // reverses the columns alone, and 2 with 2 returns the frame unchanged.
    const Case cases[] = {
        {0, 0, {1, 2, 3, 4, 5, 6}}, {1, 0, {3, 2, 1, 6, 5, 4}}, {0, 1, {4, 5, 6, 1, 2, 3}}, {1, 1, {6, 5, 4, 3, 2, 1}},
        {1, 2, {3, 2, 1, 6, 5, 4}}, {2, 1, {4, 5, 6, 1, 2, 3}}, {2, 2, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : cases) {
        cl::Buffer out = DeviceBuffer(std::vector<unsigned short>(6));
        cl::Buffer in = DeviceBuffer(frame);
        auto k = MakeKernel("MirrorFlip");
        SetArgs(k, out, in, c.mirror, c.flip);
        Launch(k, cl::NDRange(3, 2));
        EXPECT_EQ(ReadBack<unsigned short>(out, 6), c.expected) << "mirror " << c.mirror << " flip " << c.flip;
    }
}

// Blends the radiances of t and at with weights that add up to 1, then inverts the radiance
// formula and adds the offset. At et = 0.95 the weights are 1 and 0, so t comes back plus the
// offset whatever at is. With em 0.8 and tr 0.9, et is 0.72 and the weights are about 1.32 and
// -0.32. There is no clamping here, so use it only for cases whose result stays inside the range.
float HostCorrection(float t, float em, float tr, float at, float offset) {
    const auto radiance = [](double v) { return 1.0 / (std::exp(14387.752 / (9.364 * (v + 273.15) + 178.4)) - 1.0); };
    const double et = double(em) * tr;
    const double s = (0.95 / et) * radiance(t) + ((et - 0.95) / et) * radiance(at);
    return float(14387.752 / (9.364 * std::log(1.0 / s + 1.0)) - 178.4 / 9.364 - 273.15 + offset);
}

TEST(ClKernelConversion, TempCorrFormulaAndItsSpecialResults) {
    struct Case {
        float em, tr, at, offset, in;
        float expected;
        float tolerance;
    };
    const float lo = -30.0f, hi = 130.0f;
    // A tolerance of 0 demands the exact bound or marker. The offset is added before clamping: 125
    // + 10 = 135 becomes 130. The markers for NaN (-32) and +inf (131) lie outside lo..hi, so they
    // can't be confused with a clamped temperature.
    const Case cases[] = {
        {0.95f, 1.0f, 20.0f, 0.0f, 36.5f, 36.5f, 1e-3f}, // neutral correction keeps the value
        {0.95f, 1.0f, 80.0f, 2.0f, 36.5f, 38.5f, 1e-3f}, // whatever the ambient, plus the offset
        {0.95f, 1.0f, 20.0f, 10.0f, 125.0f, hi, 0.0f},   // clamped to the range
        {0.95f, 1.0f, 20.0f, 0.0f, -45.0f, lo, 0.0f},
        {0.95f, 1.0f, 20.0f, 0.0f, kNaN, lo - 2.0f, 0.0f}, // NaN
        {0.95f, 1.0f, 20.0f, 0.0f, kInf, hi + 1.0f, 0.0f}, // +inf
        {0.8f, 0.9f, 25.0f, 0.0f, 60.0f, HostCorrection(60.0f, 0.8f, 0.9f, 25.0f, 0.0f), 0.05f},
        {1.0f, 1.0f, 10.0f, 1.0f, 5.0f, HostCorrection(5.0f, 1.0f, 1.0f, 10.0f, 1.0f), 0.05f},
    };
    for (const auto& c : cases) {
        // One buffer serves as input and output, since the kernel corrects the image in place.
        cl::Buffer img = DeviceBuffer(std::vector<float>{c.in});
        auto k = MakeKernel("TempCorr");
        SetArgs(k, img, c.em, c.tr, c.at, c.offset, lo, hi);
        Launch(k, cl::NDRange(1, 1));
        const float got = ReadBack<float>(img, 1)[0];
        EXPECT_NEAR(got, c.expected, c.tolerance) << "em " << c.em << " tr " << c.tr << " in " << c.in;
    }
}

TEST(ClKernelConversion, LinearAgcUsesGain256AndSaturates) {
    struct Case {
        float lo, hi;
        std::vector<float> values;
        std::vector<unsigned char> grey;
    };
    // Grey is (v - lo) * 256 / (hi - lo), held to 0..255. For 20..30, 25 gives 128, 20.05 gives
    // 1.28 and so 1, and 30 gives 256, which saturates to 255. NaN gives 0. An empty span acts as
    // a threshold: above it 255, otherwise 0.
    const Case cases[] = {
        {20.0f, 30.0f, {20.0f, 25.0f, 30.0f, 19.0f, 31.0f, kNaN, 29.99f, 20.05f}, {0, 128, 255, 0, 255, 0, 255, 1}},
        {20.0f, 20.0f, {20.0f, 20.5f, 19.0f, 1e6f}, {0, 255, 0, 255}},  // empty span
        {30.0f, 20.0f, {30.0f, 25.0f, 20.0f, 31.0f}, {0, 128, 255, 0}}, // reversed span: reversed ramp
    };
    for (const auto& c : cases) {
        const std::size_t n = c.values.size();
        cl::Buffer grey = DeviceBuffer(std::vector<unsigned char>(n));
        cl::Buffer vals = DeviceBuffer(c.values);
        cl::Buffer lo = DeviceBuffer(std::vector<float>{c.lo});
        cl::Buffer hi = DeviceBuffer(std::vector<float>{c.hi});
        auto k = MakeKernel("LinearAGC");
        SetArgs(k, grey, vals, lo, hi);
        Launch(k, cl::NDRange(n, 1));
        EXPECT_EQ(ReadBack<unsigned char>(grey, n), c.grey) << "span " << c.lo << ".." << c.hi;

        // The table has 257 entries so that level 256 lands exactly on hi; for 20..30, level 128
        // reads 25. An empty span gives lo at every level, and a reversed one steps downwards.
        cl::Buffer table = DeviceBuffer(std::vector<float>(257));
        auto g = MakeKernel("GreyLevelValue");
        SetArgs(g, table, lo, hi);
        Launch(g, cl::NDRange(257));
        const auto t = ReadBack<float>(table, 257);
        for (int level : {0, 1, 128, 256})
            EXPECT_FLOAT_EQ(t[level], level * ((c.hi - c.lo) / 256.0f) + c.lo);
    }
}

// Cumulative histogram over `classes` classes whose step k..k+1 is given by `counts`.
std::vector<int> Cumulative(const std::vector<int>& counts) {
    std::vector<int> cdf(counts.size());
    int sum = 0;
    // The sum includes the current class, so the first entry is counts[0] and not 0. Sixteen ones
    // give 1..16.
    for (std::size_t i = 0; i < counts.size(); ++i)
        cdf[i] = (sum += counts[i]);
    return cdf;
}

TEST(ClKernelConversion, PlateauMappingFollowsTheCumulativeHistogram) {
    const int classes = 16;
    const float lo = 0.0f, hi = 16.0f; // one degree a class
    struct Case {
        std::vector<int> counts;
        std::vector<float> values;
        std::vector<unsigned char> grey;
    };
    // Grey depends only on the class, with no interpolation inside it: 7.9 falls in class 7 and
    // gives 256 * 7 / 15 = 119.47, so 119. The count of class 0 is subtracted, which puts 0.5 at
    // 0. Values at or beyond hi take the last class, and its 256 saturates to 255.
    const Case cases[] = {
        // Even histogram: class k maps to 256 * k / 15.
        {std::vector<int>(16, 1),
         {0.5f, 1.5f, 7.9f, 15.5f, 16.0f, -3.0f, 40.0f, kNaN},
         {0, 17, 119, 255, 255, 0, 255, 0}},
        // Flat cumulative histogram (first and last equal): everything is 0.
        {std::vector<int>{5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0.5f, 8.0f, 15.9f}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto cdf = Cumulative(c.counts);
        const std::size_t n = c.values.size();
        cl::Buffer grey = DeviceBuffer(std::vector<unsigned char>(n));
        cl::Buffer vals = DeviceBuffer(c.values);
        cl::Buffer cdfBuf = DeviceBuffer(cdf);
        cl::Buffer loBuf = DeviceBuffer(std::vector<float>{lo});
        cl::Buffer hiBuf = DeviceBuffer(std::vector<float>{hi});
        auto k = MakeKernel("PEAGC");
        SetArgs(k, grey, vals, cdfBuf, loBuf, hiBuf, classes);
        Launch(k, cl::NDRange(n, 1));
        EXPECT_EQ(ReadBack<unsigned char>(grey, n), c.grey);
    }
}

TEST(ClKernelConversion, HistogramGreyLevelValueBisectsTheMapping) {
    const int classes = 16;
    const float lo = 10.0f, hi = 26.0f; // class k starts at 10 + k
    cl::Buffer loBuf = DeviceBuffer(std::vector<float>{lo});
    cl::Buffer hiBuf = DeviceBuffer(std::vector<float>{hi});

    // Even histogram: grey g sits in class floor(15 g / 256); the last class is never an answer.
    {
        cl::Buffer table = DeviceBuffer(std::vector<float>(257));
        cl::Buffer cdfBuf = DeviceBuffer(Cumulative(std::vector<int>(16, 1)));
        auto k = MakeKernel("HistogramGreyLevelValue");
        SetArgs(k, table, cdfBuf, loBuf, hiBuf, classes);
        Launch(k, cl::NDRange(257));
        const auto t = ReadBack<float>(table, 257);
        for (int g : {0, 5, 20, 100, 130, 200, 250, 256}) {
            // Integer division gives the class, and the result is that class's lower edge. Grey
            // 100 gives 1500 / 256 = 5 and so 15 degrees; grey 256 would give class 15 but is held
            // to 14, so 24 degrees.
            const int cls = std::min(15 * g / 256, 14);
            EXPECT_FLOAT_EQ(t[g], lo + cls) << "grey " << g;
        }
    }
    // Flat cumulative histogram: no answer for any grey level.
    {
        std::vector<int> flat(16, 0);
        // All the counts sit in class 0, so every cumulative entry is 3 and there is no rise to
        // search.
        flat[0] = 3;
        cl::Buffer table = DeviceBuffer(std::vector<float>(257));
        cl::Buffer cdfBuf = DeviceBuffer(Cumulative(flat));
        auto k = MakeKernel("HistogramGreyLevelValue");
        SetArgs(k, table, cdfBuf, loBuf, hiBuf, classes);
        Launch(k, cl::NDRange(257));
        const auto t = ReadBack<float>(table, 257);
        // The marker -1 lies outside 10..26 and differs from the zeros the table was created with,
        // so the check shows that the kernel wrote every entry.
        EXPECT_TRUE(std::all_of(t.begin(), t.end(), [](float v) { return v == -1.0f; }));
    }
}

} // namespace
} // namespace qvcl::test
