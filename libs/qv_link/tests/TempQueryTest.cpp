// Temperature queries: units, range limits, points and neighbourhoods, regions, whole frames and the face estimate.
#include "linkkit/LinkTestSupport.h"

#include "qv_link/QvLinkTsq.h"

#include <array>
#include <cmath>

namespace {

// With these values the built-in and slot conversions give the uncorrected temperature, so results
// can be compared with a plain linear formula. The WZ table road still corrects with the 0.95.
constexpr IRF_CORRECTION_PARAM_T kStandard{0.95f, 20.0f, 1.0f};

// Width goes in the low 16 bits and height in the high ones: Size(4, 3) is 3 * 65536 + 4 = 196612.
// A width of 65536 or more would spill into the height.
int Size(int w, int h) {
    return w | (h << 16);
}

// x fills the low half and y the high half, so Point(2, 1) is 0x100000002. The cast must come
// before the shift, since shifting a 32-bit value by 32 is undefined.
std::uint64_t Point(std::uint32_t x, std::uint32_t y) {
    return static_cast<std::uint64_t>(y) << 32 | x;
}

TEST(TempQueryUnits, ConversionsMatchKnownValues) {
    struct Case {
        float (*fn)(float);
        float in, out;
    };
    const Case cases[] = {
        {ConvertCelsToFah, 100.0f, 212.0f}, {ConvertFahToCels, 212.0f, 100.0f}, {ConvertKelvToFah, 273.15f, 32.0f},
        {ConvertKelvToCels, 273.15f, 0.0f}, {ConvertCelToKel, -273.15f, 0.0f},  {ConvertFahToKel, 32.0f, 273.15f},
        {ConvertCelsToFah, -40.0f, -40.0f}, {ConvertFahToCels, 98.6f, 37.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(c.out, c.fn(c.in), 1e-3) << c.in;
}

TEST(TempQueryRanges, FixedRangeTables) {
    std::int16_t lo = 0, hi = 0;
    EXPECT_EQ(IRF_OK, GetTempRangeValue(0, &lo, &hi));
    EXPECT_EQ(-20, lo);
    EXPECT_EQ(130, hi);
    EXPECT_EQ(IRF_OK, GetTempRangeValue(1, &lo, &hi));
    EXPECT_EQ(650, hi);
    EXPECT_EQ(IRF_HANDLE_ERROR, GetTempRangeValue(2, &lo, &hi));

    struct Case {
        int type, range;
        IRF_RESULT_T result;
        std::int16_t lo, hi;
    };
    // A row with 7, the value preset in the loop, expects the limits untouched. Type 5 reports
    // IRF_OK and still writes nothing, so the result code alone does not tell a caller that the
    // limits are set.
    const Case cases[] = {
        {0, 0, IRF_OK, -20, 120},
        {0, 1, IRF_OK, 0, 120},
        {1, 0, IRF_OK, 0, 650},
        {1, 1, IRF_OK, 0, 650},
        {0, 2, IRF_INVALID_ARGUMENT, 7, 7},
        {2, 0, IRF_HANDLE_ERROR, 7, 7},
        {5, 0, IRF_OK, 7, 7},
    };
    for (const Case& c : cases) {
        lo = hi = 7;
        EXPECT_EQ(c.result, GetCameraTempRangeValue(c.type, c.range, &lo, &hi)) << c.type << " " << c.range;
        EXPECT_EQ(c.lo, lo);
        EXPECT_EQ(c.hi, hi);
    }
}

TEST(TempQueryFace, MeasuredAndFaceTemperature) {
    constexpr int kW = 20, kH = 10;
    struct Case {
        float pixel; // every pixel of the image
        double m;    // the measured value it gives (one bin: (bin - 1) x 0.1)
        double face;
    };
    // The pixels lie mid-bin so that rounding cannot move them to a neighbour: 52.15 falls in bin
    // 521, giving 520 x 0.1 = 52.0. That value passes through unchanged, 27.7 leaves just the
    // polynomial's constant, and a face of 0.0 means the polynomial is worked out below, about
    // 37.74 for 36.4.
    const Case cases[] = {{52.15f, 52.0, 52.0}, {27.85f, 27.7, 34.27}, {36.55f, 36.4, 0.0}};
    for (const Case& c : cases) {
        std::vector<float> img(kW * kH, c.pixel);
        std::int32_t bounds[4] = {0, 0, kW, kH};
        // Reaches past the image on the left and right, so the call has to cut it to the bounds.
        std::int32_t region[4] = {-5, 2, 100, 8};
        float face = 0, measured = 0;
        ASSERT_EQ(IRF_OK, GetFaceTemp(img.data(), bounds, region, &face, &measured, kW));
        EXPECT_NEAR(c.m, measured, 1e-4);
        double expected = c.face;
        if (expected == 0.0) {
            const double b = c.m - 27.7;
            expected = 0.03189 * b * b * b - 0.0009033 * b * b * b * b - 0.315 * b * b + 1.32 * b + 34.27;
        }
        EXPECT_NEAR(expected, face, 1e-3) << c.pixel;
    }
    // The hottest 5 % are set aside: 100 pixels at 30.05 and 3 at 60.05 still measure 30.0.
    std::vector<float> img(103, 30.05f);
    // Start, middle and end, so that position cannot be what excludes them. Three of 103 are about
    // 2.9 %, under the 5 % set aside; a plain mean would be 30.92 and miss the tolerance.
    img[0] = img[50] = img[102] = 60.05f;
    std::int32_t bounds[4] = {0, 0, 103, 1};
    float face = 0, measured = 0;
    ASSERT_EQ(IRF_OK, GetFaceTemp(img.data(), bounds, bounds, &face, &measured, 103));
    EXPECT_NEAR(30.0, measured, 0.1);

    // Nothing counted (an empty overlap or only temperatures outside the bins) gives an error, never a division by 0.
    std::int32_t none[4] = {5, 5, 5, 5};
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetFaceTemp(img.data(), bounds, none, &face, &measured, 103));
    std::vector<float> cold(103, -50.0f);
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetFaceTemp(cold.data(), bounds, bounds, &face, &measured, 103));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetFaceTemp(img.data(), bounds, nullptr, &face, &measured, 103));
}

TEST(TempQueryMisc, HistogramAndThermistor) {
    std::vector<int> bins(65536, 0);
    const std::uint16_t raw[] = {5, 5, 65535, 0};
    EXPECT_EQ(IRF_OK, GetIRHistogram(bins.data(), raw, 4));
    EXPECT_EQ(2, bins[5]);
    EXPECT_EQ(1, bins[65535]);
    EXPECT_EQ(1, bins[0]);
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR, GetIRHistogram(nullptr, raw, 4));

    // 289 rows for a 288-row image: the value comes from column 325 of the row just below the
    // image, so a caller's buffer must hold that extra row.
    std::vector<std::uint16_t> frame(384 * 289, 0);
    frame[384 * 288 + 325] = 3071;
    EXPECT_EQ(3071, GetThermistorEnvVal(frame.data(), 384, 288));
    EXPECT_EQ(0, GetThermistorEnvVal(nullptr, 384, 288));
}

// A record of model 0x20 (built-in tables) or WZ over the caller's frame.
struct FrameRecord {
    qvtest::CameraRecord cam{64 * 64};
    int w, h;
    FrameRecord(std::uint8_t model, int width, int height, std::uint8_t range = 0) : w(width), h(height) {
        cam.rec.cameraInfo.modelCode = model;
        cam.rec.cameraInfo.dynamicRange = range;
        cam.rec.slotIndex = -1;
    }
    // Rows are packed at the width given to the constructor, so the Size() passed to a query must
    // name the same width. There is no bounds check here.
    std::uint16_t& At(int x, int y) { return cam.frame[static_cast<std::size_t>(y * w + x)]; }
};

// Reference formula for the low range: 75 counts per degree, with 2000 at -30. For 9500 it gives
// 7500 / 75 - 30 = 70.
float Builtin(int raw) {
    return (raw - 2000) * 0.013333334f - 30.0f;
}

// Counts step by 900, or 12 degC, from pixel to pixel, so reading the wrong one fails by far more
// than the tolerance. (2, 1) is pixel 6: count 7400, 42 degC.
TEST(TempQueryFrame, BuiltinPointsAndNeighbourhoods) {
    FrameRecord r(0x20, 4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            r.At(x, y) = static_cast<std::uint16_t>(2000 + 900 * (y * 4 + x));
    IRF_CORRECTION_PARAM_T p = kStandard;
    // The zeros show that a built-in model takes no temperature from the caller's table, although
    // the pointer must not be null.
    std::vector<float> table(65536, 0.0f);
    EXPECT_NEAR(Builtin(2000 + 900 * 6), GetPointTemp(&r.cam.rec, Size(4, 3), table.data(), &p, Point(2, 1)), 0.05);
    EXPECT_NEAR(Builtin(2000 + 900 * 6), GetPointTempRV(&r.cam.rec, Size(4, 3), &p, Point(2, 1)), 1e-4);
    // At the corner the five neighbours outside the image count as the corner pixel itself.
    const int exact = (6 * 2000 + 2900 + 5600 + 6500) / 9;
    // The corner counts six times, next to 2900, 5600 and 6500: 27000 / 9 = 3000, or -16.67 degC.
    EXPECT_NEAR(Builtin(exact), GetNeighborPointTempRV(&r.cam.rec, Size(4, 3), &p, Point(0, 0)), 1e-4);
    EXPECT_NEAR(Builtin(exact), GetNeighborPointTemp(&r.cam.rec, Size(4, 3), table.data(), &p, Point(0, 0)), 0.05);
    // Out-of-table raw counts and the HIGH range.
    r.At(3, 2) = 1500;
    // A count below the table gives a fixed mark, one degree under the low range's -30; the linear
    // formula would give -36.67 for 1500.
    EXPECT_FLOAT_EQ(-31.0f, GetPointTempRV(&r.cam.rec, Size(4, 3), &p, Point(3, 2)));
    // The range is read from the record at call time, so this switches the later queries on r, the
    // emissivity comparison included, and Builtin() no longer applies to them.
    r.cam.rec.cameraInfo.dynamicRange = 1;
    EXPECT_FLOAT_EQ(-11.0f, GetPointTempRV(&r.cam.rec, Size(4, 3), &p, Point(3, 2)));
    // An emissivity below the standard raises a temperature above the ambient one.
    IRF_CORRECTION_PARAM_T low{0.80f, 20.0f, 1.0f};
    EXPECT_GT(GetPointTempRV(&r.cam.rec, Size(4, 3), &low, Point(2, 2)),
              GetPointTempRV(&r.cam.rec, Size(4, 3), &p, Point(2, 2)) + 1.0f);

    // Refusals: null record or table, WZ in the RV form, a point outside the image.
    EXPECT_FLOAT_EQ(-1000.0f, GetPointTemp(nullptr, Size(4, 3), table.data(), &p, 0));
    EXPECT_FLOAT_EQ(-1000.0f, GetPointTemp(&r.cam.rec, Size(4, 3), nullptr, &p, 0));
    EXPECT_FLOAT_EQ(-1000.0f, GetPointTempRV(&r.cam.rec, Size(4, 3), &p, Point(4, 0)));
    FrameRecord wz(5, 4, 3);
    // The RV form has no table argument to convert WZ counts with, and answers -1 here, not the
    // -1000 of the refusals above.
    EXPECT_FLOAT_EQ(-1.0f, GetPointTempRV(&wz.cam.rec, Size(4, 3), &p, 0));
    EXPECT_FLOAT_EQ(-1.0f, GetNeighborPointTempRV(&wz.cam.rec, Size(4, 3), &p, 0));
}

TEST(TempQueryFrame, WzTableRoads) {
    // A WZ table of 1/64 degC per count from -200 degC: the first entry above the ambient 20 degC is 14081.
    std::vector<float> table(65536);
    for (int i = 0; i < 65536; ++i)
        table[i] = static_cast<float>(i) / 64.0f - 200.0f;
    IRF_CORRECTION_PARAM_T p = kStandard;
    // The last entry not above the ambient: 14080 / 64 - 200 = 20 exactly.
    const int a = 14080;
    const float k = 0.95f;
    const float d = (k - 1.0f) * static_cast<float>(a);
    const int raw = 15000;
    // d is about -704, so (15000 - 704) / 0.95 = 15048.4, cut to entry 15048, or 35.125 degC.
    // Uncorrected, entry 15000 would give 34.375.
    const float expected = table[static_cast<int>((static_cast<float>(raw) + d) / k)];
    EXPECT_FLOAT_EQ(expected, GetIRdataToTemp(raw, table.data(), &p));
    EXPECT_FLOAT_EQ(expected, GetCorrectedTemp(table.data(), &p, raw));

    FrameRecord small(5, 2, 2);
    small.At(1, 1) = raw;
    EXPECT_FLOAT_EQ(expected, GetPointTemp(&small.cam.rec, Size(2, 2), table.data(), &p, Point(1, 1)));
    // Huge counts stay inside the table.
    small.At(0, 0) = 65535;
    // The corrected index would be (65535 - 704) / 0.95, about 68243, so it has to be held at the
    // last entry.
    EXPECT_FLOAT_EQ(table[65535], GetPointTemp(&small.cam.rec, Size(2, 2), table.data(), &p, Point(0, 0)));

    // WZ 640: a linear rule on the count, range 1 at 0.1 degC per count.
    FrameRecord wide(17, 2, 2, 1);
    // The record's codes choose the linear rule, not the frame size, which is 2 x 2 here. kk comes
    // to 1, so the expected value is 1300 x 0.1 - 30 = 100; entry 1300 of the table is near -180.
    wide.cam.rec.cameraInfo.resolutionCode = 1;
    wide.At(0, 1) = 1300;
    const float kk = (0.95f + 0.05f) * 1.0f;
    EXPECT_NEAR((1300 * 0.1f - 30.0f + (kk - 1.0f) * 20.0f) / kk,
                GetPointTemp(&wide.cam.rec, Size(2, 2), table.data(), &p, Point(0, 1)), 1e-4);
    EXPECT_FLOAT_EQ(-1000.0f, GetIRdataToTemp(1, nullptr, &p));
}

TEST(TempQueryFrame, BuiltinRegionStatistics) {
    FrameRecord r(0x20, 4, 3);
    // Row 2 lies outside the region, whose end bounds are exclusive; counting it would move the
    // mean from 13.33 to 16.67 degC. The lowest count appears twice, at (0, 0) and (1, 1), to test
    // the tie.
    const std::uint16_t raws[3][4] = {{2000, 5000, 8000, 8000}, {3500, 2000, 9500, 4000}, {6000, 6000, 6000, 6000}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            r.At(x, y) = raws[y][x];
    IRF_CORRECTION_PARAM_T p = kStandard;
    std::vector<float> table(65536, 0.0f);
    std::int32_t region[4] = {0, 0, 4, 2};
    float stats[4];
    std::int32_t minPos[2], maxPos[2];
    ASSERT_EQ(IRF_OK, GetROITempRV(&r.cam.rec, Size(4, 3), &p, region, stats, minPos, maxPos));
    std::vector<double> t;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            t.push_back(Builtin(raws[y][x]));
    double mean = 0;
    for (double v : t)
        mean += v;
    mean /= t.size();
    double ss = 0;
    for (double v : t)
        ss += (v - mean) * (v - mean);
    EXPECT_NEAR(Builtin(2000), stats[0], 1e-4);
    EXPECT_NEAR(Builtin(9500), stats[1], 1e-4);
    EXPECT_NEAR(mean, stats[2], 1e-3);
    // Sample deviation of the temperatures, divided by n - 1 = 7. The slot road works on raw
    // counts and divides by n, so the two formulas are not interchangeable.
    EXPECT_NEAR(std::sqrt(ss / (t.size() - 1)), stats[3], 1e-3);
    // Equal values: the later pixel wins.
    EXPECT_EQ(1, minPos[0]);
    EXPECT_EQ(1, minPos[1]);
    EXPECT_EQ(2, maxPos[0]);
    EXPECT_EQ(1, maxPos[1]);
    EXPECT_EQ(IRF_OK, GetROITemp(&r.cam.rec, Size(4, 3), table.data(), &p, region, stats, minPos, maxPos));

    // A region without pixels (empty or wholly outside the frame) is refused instead of dividing by zero.
    for (auto empty : {std::array<std::int32_t, 4>{2, 1, 2, 3}, std::array<std::int32_t, 4>{0, 5, 4, 9},
                       std::array<std::int32_t, 4>{3, 2, 1, 0}}) {
        // Zero width, rows below the frame, and reversed bounds, which this road refuses while the
        // slot road puts them in order.
        EXPECT_EQ(IRF_INVALID_ARGUMENT, GetROITempRV(&r.cam.rec, Size(4, 3), &p, empty.data(), stats, minPos, maxPos));
    }
    FrameRecord wz(5, 4, 3);
    EXPECT_EQ(IRF_HANDLE_ERROR, GetROITempRV(&wz.cam.rec, Size(4, 3), &p, region, stats, minPos, maxPos));
    EXPECT_EQ(IRF_BUFFER_ALLOCATION_ERROR,
              GetROITemp(&r.cam.rec, Size(4, 3), nullptr, &p, region, stats, minPos, maxPos));

    // Whole frame: every pixel; an image height of 0 returns at once.
    std::vector<float> out(12, -1.0f);
    ASSERT_EQ(IRF_OK, GetRawToTempRV(&r.cam.rec, Size(4, 3), &p, out.data()));
    EXPECT_NEAR(Builtin(9500), out[6], 1e-4);
    EXPECT_NEAR(Builtin(6000), out[11], 1e-4);
    EXPECT_EQ(IRF_OK, GetRawToTemp(&r.cam.rec, Size(4, 3), table.data(), &p, out.data()));
    EXPECT_NEAR(Builtin(6000), out[11], 0.05);
    std::vector<float> untouched(4, -7.0f);
    EXPECT_EQ(IRF_OK, GetRawToTempRV(&r.cam.rec, Size(4, 0), &p, untouched.data()));
    EXPECT_FLOAT_EQ(-7.0f, untouched[0]);
    EXPECT_EQ(IRF_HANDLE_ERROR, GetRawToTempRV(&wz.cam.rec, Size(4, 3), &p, out.data()));
}

// A record of model 0x21 holding a camera-data slot with one range: raw 2000..14000 for -30..130 degC.
struct SlotRecord {
    qvtest::CameraRecord cam{16};
    SlotRecord(std::uint8_t resolution = 0x20) {
        IRF_CAMERA_INFO_T& info = cam.rec.cameraInfo;
        info.modelCode = 0x21;
        info.resolutionCode = resolution;
        info.rangeMask = 1;
        // The range is written by byte offset, with memcpy because a direct 16-bit store at an odd
        // offset would be misaligned. Temperatures are in tenths, so -300 is -30.0; 12000 counts
        // over 160 degrees make 75 counts per degree.
        auto* b = reinterpret_cast<std::uint8_t*>(&info);
        const std::int16_t lower = -300, upper = 1300;
        const std::uint16_t lowest = 2000, highest = 14000;
        std::memcpy(b + 347, &lower, 2);
        std::memcpy(b + 349, &upper, 2);
        std::memcpy(b + 355, &lowest, 2);
        std::memcpy(b + 357, &highest, 2);
        // The record is filled first because the slot is made from it. ASSERT_EQ cannot be used in
        // a constructor, so the test itself checks Smoothed() before writing to it.
        EXPECT_EQ(IRF_OK, CreateIRCamDataRV(&cam.rec));
    }
    ~SlotRecord() { CloseIRCamDataRV(&cam.rec); }
    std::uint16_t* Smoothed() { return cam.rec.pSmoothed; }
};

TEST(TempQuerySlot, PointsAndRegionsReadTheSmoothedFrame) {
    SlotRecord r;
    ASSERT_NE(nullptr, r.Smoothed());
    constexpr int kW = 8, kH = 6;
    for (int i = 0; i < kW * kH; ++i)
        r.Smoothed()[i] = 8000;
    r.Smoothed()[2 * kW + 3] = 14000; // (3, 2)
    r.Smoothed()[4 * kW + 6] = 1999;  // (6, 4)
    r.Smoothed()[5 * kW + 7] = 14000; // (7, 5), a second maximum: the first one wins
    IRF_CORRECTION_PARAM_T p = kStandard;
    EXPECT_NEAR(50.0f, GetPointTempRV(&r.cam.rec, Size(kW, kH), &p, Point(0, 0)), 1e-3);
    // The centre pixel's under-range mark wins over the average: the nine counts add up to 71999,
    // whose mean would be close to 50 degC.
    EXPECT_NEAR(-30.1f, GetNeighborPointTempRV(&r.cam.rec, Size(kW, kH), &p, Point(6, 4)), 1e-3);
    std::vector<float> table(65536, 0.0f);
    EXPECT_NEAR(130.0f, GetPointTemp(&r.cam.rec, Size(kW, kH), table.data(), &p, Point(3, 2)), 1e-3);

    // x1 beyond the width is cut at the width; the limits keep the minimum inside the range.
    std::int32_t region[4] = {2, 1, 1000, 6};
    float stats[4];
    std::int32_t minPos[2], maxPos[2];
    ASSERT_EQ(IRF_OK, GetROITempRV(&r.cam.rec, Size(kW, kH), &p, region, stats, minPos, maxPos));
    // The region minimum is held at the lower limit, where a point query on the same pixel gives
    // -30.1.
    EXPECT_NEAR(-30.0f, stats[0], 1e-3);
    EXPECT_NEAR(130.0f, stats[1], 1e-3);
    EXPECT_EQ(6, minPos[0]);
    EXPECT_EQ(4, minPos[1]);
    EXPECT_EQ(3, maxPos[0]);
    EXPECT_EQ(2, maxPos[1]);
    const int n = 6 * 5;
    // 245999 / 30 is cut to 8199, giving 52.653 degC; the unrounded mean would be 0.013 higher and
    // fail.
    const std::int64_t sum = 8000LL * (n - 3) + 14000 * 2 + 1999;
    // The mean of raw counts is a whole count. NOLINTNEXTLINE(bugprone-integer-division)
    EXPECT_NEAR(-30.0f + (sum / n - 2000) * (160.0f / 12000.0f), stats[2], 1e-3);
    double sumD = 0, sumSq = 0;
    // Deviations from 8000 of the three odd pixels; the other 27 add nothing, and shifting by a
    // constant leaves the spread unchanged. The result is about 1887 counts, or 25.2 degC.
    for (int v : {6000, 6000, -6001}) {
        sumD += v;
        sumSq += static_cast<double>(v) * v;
    }
    EXPECT_NEAR(std::sqrt((sumSq - sumD * sumD / n) / n) * (160.0 / 12000.0), stats[3], 1e-3);

    // Reversed bounds are put in order; an empty region is refused.
    std::int32_t reversed[4] = {1000, 6, 2, 1};
    float again[4];
    ASSERT_EQ(IRF_OK, GetROITemp(&r.cam.rec, Size(kW, kH), table.data(), &p, reversed, again, minPos, maxPos));
    EXPECT_FLOAT_EQ(stats[2], again[2]);
    std::int32_t empty[4] = {3, 2, 3, 5};
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetROITempRV(&r.cam.rec, Size(kW, kH), &p, empty, stats, minPos, maxPos));
    std::int32_t outside[4] = {-50, -50, -10, -10};
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetROITempRV(&r.cam.rec, Size(kW, kH), &p, outside, stats, minPos, maxPos));
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetROITempRV(&r.cam.rec, Size(kW, kH), &p, nullptr, stats, minPos, maxPos));

    // Whole frame, range limits.
    std::vector<float> out(kW * kH);
    ASSERT_EQ(IRF_OK, GetRawToTempRV(&r.cam.rec, Size(kW, kH), &p, out.data()));
    EXPECT_NEAR(130.0f, out[2 * kW + 3], 1e-3);
    EXPECT_NEAR(-30.1f, out[4 * kW + 6], 1e-3);
    std::int16_t lo = 0, hi = 0;
    EXPECT_EQ(IRF_OK, GetTempRangeValueRV(&r.cam.rec, 0, &lo, &hi));
    EXPECT_EQ(-30, lo);
    EXPECT_EQ(130, hi);
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetTempRangeValueRV(&r.cam.rec, 4, &lo, &hi));

    // A record without a slot answers 0.0 or -1001.
    SlotRecord none;
    // Closed early and its fields cleared, so that the destructor's second close sees a record
    // with no slot.
    CloseIRCamDataRV(&none.cam.rec);
    none.cam.rec.pSlot = nullptr;
    none.cam.rec.slotIndex = -1;
    EXPECT_FLOAT_EQ(0.0f, GetPointTempRV(&none.cam.rec, Size(kW, kH), &p, 0));
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetRawToTempRV(&none.cam.rec, Size(kW, kH), &p, out.data()));
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetROITempRV(&none.cam.rec, Size(kW, kH), &p, region, stats, minPos, maxPos));
}

TEST(TempQueryRanges, BuiltinModelRangesAndRefusals) {
    FrameRecord r(0x20, 4, 3);
    std::int16_t lo = 0, hi = 0;
    EXPECT_EQ(IRF_OK, GetTempRangeValueRV(&r.cam.rec, 0, &lo, &hi));
    EXPECT_EQ(-20, lo);
    EXPECT_EQ(120, hi);
    EXPECT_EQ(IRF_OK, GetTempRangeValueRV(&r.cam.rec, 1, &lo, &hi));
    EXPECT_EQ(0, lo);
    EXPECT_EQ(650, hi);
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetTempRangeValueRV(&r.cam.rec, 2, &lo, &hi));
    FrameRecord wz(5, 4, 3);
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetTempRangeValueRV(&wz.cam.rec, 0, &lo, &hi));
    EXPECT_EQ(IRF_INVALID_ARGUMENT, GetTempRangeValueRV(nullptr, 0, &lo, &hi));
}

} // namespace
