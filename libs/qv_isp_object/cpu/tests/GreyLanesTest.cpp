// The grey image's lane loops give the bits of its one-pixel loops.
// The library keeps its internals hidden, so the test builds its own copy of them.
#include "../GreyLanes.cpp" // NOLINT(bugprone-suspicious-include): the hidden internals, built into the test

#include <gtest/gtest.h>

#include <cfloat>
#include <iterator>
#include <limits>
#include <random>
#include <string>

namespace ispcpu {
namespace {

// Runs the grey image's loops on the same input with their wide flag off and on, and demands
// identical output. Scene makes the temperatures, SpansOf the pixel runs to count, and kSizes and
// kSpans list the cases. The first test chains the steps: CountPlateauBins yields counts and a bin
// per pixel, then the levels looked up from temperatures and from bins must agree. The second test
// compares DetailEnhance with itself in the same way. Both skip when HaveWideLanes answers false.
constexpr float kInf = std::numeric_limits<float>::infinity();

// The macro settles at build time whether the wide path is expected, the builtin asks the
// processor at run time. Both are needed, since AVX2 instructions stop the program on a processor
// without them.
bool HaveWideLanes() {
#if defined(QV_GREY_AVX2)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// A smooth scene with noise, with a share of NaN, infinities, extremes, denormals and signed zeros.
std::vector<float> Scene(int w, int h, float oddShare, unsigned seed) {
    static const float odd[] = {std::nanf(""), kInf, -kInf, FLT_MAX, -FLT_MAX, 1e-42f,
                                -1e-42f,       0.0f, -0.0f, 15.0f,   45.0f};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> t(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The ramp starts at 12 and stays under 42 before up to 3 of noise. Ordinary pixels
            // therefore fall below the 15..45 span as well as into it, while values above it come
            // from the odd list.
            float v = 12.0f + 30.0f * static_cast<float>(x + y) / static_cast<float>(w + h) + 3.0f * u(rng);
            // A share of 0 never passes this test, so that scene stays free of odd values.
            if (u(rng) < oddShare)
                v = odd[rng() % std::size(odd)];
            t[static_cast<std::size_t>(y) * w + x] = v;
        }
    return t;
}

struct Size {
    int w;
    int h;
};
constexpr Size kSizes[] = {{1, 1}, {5, 3}, {13, 7}, {14, 5}, {15, 2}, {33, 9}, {100, 20}, {257, 4}};

// Whole rows, and runs that start and stop anywhere.
std::vector<RoiSpan> SpansOf(int w, int h, bool whole) {
    // Both ends of a run are inclusive. The partial pattern leaves out rows 1, 4, 7 and so on; for
    // w = 13, row 2 starts at 14 % 13 = 1 and ends at 1 + 4 + 1 = 6. The start is below w and the
    // end is at least the start, so no run is empty.
    std::vector<RoiSpan> spans;
    for (int y = 0; y < h; ++y) {
        if (whole)
            spans.push_back({y, 0, w - 1});
        else if (y % 3 != 1)
            spans.push_back({y, (y * 7) % w, std::min(w - 1, (y * 7) % w + 2 * y + 1)});
    }
    return spans;
}

struct Span {
    float lo;
    float hi;
};
constexpr Span kSpans[] = {{15.0f, 45.0f}, {45.0f, 15.0f}, {25.0f, 25.0f}, {-FLT_MAX, FLT_MAX}, {20.0f, 20.001f}};

TEST(GreyLanes, BinsAndCountsLikeOneByOne) {
    if (!HaveWideLanes())
        GTEST_SKIP() << "no eight-lane path on this processor";
    for (const Size& s : kSizes) {
        for (float oddShare : {0.0f, 0.3f}) {
            const std::vector<float> t = Scene(s.w, s.h, oddShare, static_cast<unsigned>(s.w * 31 + s.h));
            for (bool whole : {true, false}) {
                const auto spans = SpansOf(s.w, s.h, whole);
                for (const Span& sp : kSpans) {
                    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " lo " + std::to_string(sp.lo));
                    // The spans drive this factor to its extremes: an empty span gives infinity,
                    // the FLT_MAX span overflows to an infinite width and gives 0, and the
                    // upside-down one gives a negative factor.
                    const float c = 256.0f / (sp.hi - sp.lo);
                    PlateauCounts narrow{}, wide{};
                    // Both arrays start at 7, so pixels outside the runs compare equal if neither
                    // path touches them, and a stray write by one path shows up unless it happens
                    // to be 7.
                    std::vector<std::uint8_t> narrowBins(t.size(), 7), wideBins(t.size(), 7);
                    CountPlateauBins(t.data(), s.w, spans, sp.lo, sp.hi, c, false, &narrow, narrowBins.data());
                    CountPlateauBins(t.data(), s.w, spans, sp.lo, sp.hi, c, true, &wide, wideBins.data());
                    EXPECT_EQ(std::vector<std::int32_t>(wide.bins, wide.bins + 256),
                              std::vector<std::int32_t>(narrow.bins, narrow.bins + 256));
                    EXPECT_EQ(wide.below, narrow.below);
                    EXPECT_EQ(wide.above, narrow.above);
                    EXPECT_EQ(wideBins, narrowBins);

                    // The levels from the bins equal the levels from the temperatures, lanes or not.
                    std::uint8_t levelOfBin[256];
                    // 37 is odd, so the 256 bins get 256 different levels (bin 0 gives 11, bin 1
                    // gives 48) and a wrong bin cannot hide behind an equal level.
                    for (int b = 0; b < 256; ++b)
                        levelOfBin[b] = static_cast<std::uint8_t>((b * 37 + 11) % 256);
                    std::vector<std::uint8_t> a(t.size()), b(t.size()), fromBins(t.size());
                    EqualisedLevels(t.data(), static_cast<std::int64_t>(t.size()), sp.lo, c, levelOfBin, false,
                                    a.data());
                    EqualisedLevels(t.data(), static_cast<std::int64_t>(t.size()), sp.lo, c, levelOfBin, true,
                                    b.data());
                    EXPECT_EQ(a, b);
                    // Only whole rows give every pixel a bin; partial runs leave the filler 7
                    // behind. Pixels outside the temperature span need a proper bin too, or their
                    // levels would differ from those taken from the temperatures.
                    if (whole) {
                        LevelsOfBins(wideBins.data(), static_cast<std::int64_t>(t.size()), levelOfBin, true,
                                     fromBins.data());
                        EXPECT_EQ(fromBins, a);
                        LevelsOfBins(wideBins.data(), static_cast<std::int64_t>(t.size()), levelOfBin, false,
                                     fromBins.data());
                        EXPECT_EQ(fromBins, a);
                    }
                }
            }
        }
    }
}

TEST(GreyLanes, DetailLikeOneByOne) {
    if (!HaveWideLanes())
        GTEST_SKIP() << "no eight-lane path on this processor";
    // Thresholds: ordinary, zero of either sign, unbounded, undefined and negative.
    const float thresholds[] = {4.5f, 0.3f, 0.0f, -0.0f, kInf, std::nanf(""), -1.0f};
    for (const Size& s : kSizes) {
        // The scratch depends on the width alone and is shared by every call for this size, so a
        // result that relied on its earlier contents could differ between the two paths.
        std::vector<float> scratch(DetailScratchFloats(s.w));
        for (float oddShare : {0.0f, 0.2f}) {
            const std::vector<float> t = Scene(s.w, s.h, oddShare, static_cast<unsigned>(s.w + 7 * s.h));
            std::vector<std::uint8_t> base(t.size());
            // Steps of 29 run through all 256 levels before repeating, so neighbouring pixels
            // start from different levels.
            for (std::size_t p = 0; p < base.size(); ++p)
                base[p] = static_cast<std::uint8_t>(p * 29 % 256);
            for (float th : thresholds) {
                // The gains cover an ordinary one, none, a reversed sign and one large enough to
                // push levels past the ends of the grey range.
                for (float gain : {1.5f, 0.0f, -3.0f, 1e30f}) {
                    SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " th " + std::to_string(th) +
                                 " gain " + std::to_string(gain));
                    // DetailEnhance takes the levels and returns its result in the same buffer, so
                    // each path needs a fresh copy of the base.
                    std::vector<std::uint8_t> narrow = base, wide = base;
                    DetailEnhance(t.data(), s.w, s.h, th, gain, false, scratch.data(), narrow.data());
                    DetailEnhance(t.data(), s.w, s.h, th, gain, true, scratch.data(), wide.data());
                    EXPECT_EQ(wide, narrow);
                }
            }
        }
    }
}

} // namespace
} // namespace ispcpu
