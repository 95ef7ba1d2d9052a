// Work-group reductions, histograms, plateau clipping and the block scan.
#include "ClTestSupport.h"

#include <cfloat>
#include <numeric>
#include <random>

namespace qvcl::test {
namespace {

// Checks the kernels that condense data: minima, maxima and sums for each work-group, histograms
// with their clipping and redistribution, and running sums. The reductions return one value for
// each group rather than a single total, so the tests work out which elements a group covers and
// compare group by group. A group of 64 work-items covers 128 elements in the plain and ROI
// reductions and in the scan, but 64 in the position and mean kernels. Result buffers are uploaded
// with known contents, because some kernels add to them or must leave parts of them alone.
constexpr int kL = 64;                    // work-group size of the reductions
// This is 2 to the power of 28, which float holds exactly, so EXPECT_EQ is valid. It lies far
// outside the test data and cannot be taken for a real minimum or maximum.
constexpr float kEmptyMin = 268435456.0f; // empty-slot values as floats
constexpr float kEmptyMax = -268435456.0f;

std::vector<float> Ramp(int n) {
    std::vector<float> v(n);
    // The fixed seed gives the same data on every run, so a failing group can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-40.0f, 120.0f);
    for (auto& x : v)
        x = d(rng);
    return v;
}

TEST(ClKernelReduction, TwoElementReductionsGiveGroupMinimaAndMaxima) {
    // 300 elements: groups of 2L = 128 cover 0..127, 128..255 and a partial 256..299.
    const int n = 300, groups = (n + 2 * kL - 1) / (2 * kL);
    const auto data = Ramp(n);
    std::vector<char> flag(n, 0);
    for (int i = 0; i < n; ++i)
        flag[i] = (i % 3 == 0 && i < 256) ? 1 : 0; // the last group has no flagged element

    cl::Buffer in = DeviceBuffer(data), fl = DeviceBuffer(flag);
    cl::Buffer mn = DeviceBuffer(std::vector<float>(groups)), mx = DeviceBuffer(std::vector<float>(groups));
    // Each work-item stands for two elements, so 300 elements round up to 3 groups and 192
    // work-items. The last group has only 44 real elements, and the kernel needs n to leave out
    // the rest.
    const cl::NDRange global(groups * kL), local(kL);

    auto r = MakeKernel("Reduce");
    // cl::Local reserves scratch memory for each work-group and uploads nothing; here it is one
    // float for each of the 64 work-items.
    SetArgs(r, mn, mx, in, n, cl::Local(kL * sizeof(float)), cl::Local(kL * sizeof(float)));
    Launch(r, global, local);
    auto gmin = ReadBack<float>(mn, groups), gmax = ReadBack<float>(mx, groups);

    auto rmin = MakeKernel("ReduceMin");
    cl::Buffer mn2 = DeviceBuffer(std::vector<float>(groups));
    SetArgs(rmin, mn2, in, n, cl::Local(kL * sizeof(float)));
    Launch(rmin, global, local);
    auto rmax = MakeKernel("ReduceMax");
    cl::Buffer mx2 = DeviceBuffer(std::vector<float>(groups));
    SetArgs(rmax, mx2, in, n, cl::Local(kL * sizeof(float)));
    Launch(rmax, global, local);
    // The single-purpose kernels are compared with Reduce, and the loop below compares Reduce with
    // the host, so all three end up checked against the same reference.
    EXPECT_EQ(ReadBack<float>(mn2, groups), gmin);
    EXPECT_EQ(ReadBack<float>(mx2, groups), gmax);

    auto rroi = MakeKernel("ReduceROI");
    cl::Buffer mn3 = DeviceBuffer(std::vector<float>(groups)), mx3 = DeviceBuffer(std::vector<float>(groups));
    SetArgs(rroi, mn3, mx3, in, fl, n, cl::Local(kL * sizeof(float)), cl::Local(kL * sizeof(float)));
    Launch(rroi, global, local);
    const auto roiMin = ReadBack<float>(mn3, groups), roiMax = ReadBack<float>(mx3, groups);

    for (int g = 0; g < groups; ++g) {
        const int b = g * 2 * kL, e = std::min(n, b + 2 * kL);
        EXPECT_EQ(gmin[g], *std::min_element(data.begin() + b, data.begin() + e)) << "group " << g;
        EXPECT_EQ(gmax[g], *std::max_element(data.begin() + b, data.begin() + e)) << "group " << g;
        // Starting from the empty values makes the host reference agree with the kernel for a
        // group without flagged elements, such as group 2.
        float fmin = kEmptyMin, fmax = kEmptyMax;
        for (int i = b; i < e; ++i)
            if (flag[i] == 1) {
                fmin = std::min(fmin, data[i]);
                fmax = std::max(fmax, data[i]);
            }
        EXPECT_EQ(roiMin[g], fmin) << "group " << g;
        EXPECT_EQ(roiMax[g], fmax) << "group " << g;
    }
    EXPECT_EQ(roiMin[2], kEmptyMin);
    EXPECT_EQ(roiMax[2], kEmptyMax);
}

TEST(ClKernelReduction, MinMaxPositionsAndTies) {
    // 70 elements pad to two groups of 64. Equal minima at 5 and 40: index 40 moves to slot 8 at the first
    // halving step, index 5 to slot 1 later, and slot 0 then keeps index 40 on the tie.
    const int n = 70, groups = 2;
    std::vector<float> data(n, 10.0f);
    data[5] = 1.0f;
    data[40] = 1.0f;
    data[60] = 50.0f;
    data[66] = 99.0f;
    data[69] = -5.0f;
    std::vector<char> flag(n, 1);
    flag[69] = 0; // the lowest value is outside the mask

    cl::Buffer in = DeviceBuffer(data), fl = DeviceBuffer(flag);
    cl::Buffer mn = DeviceBuffer(std::vector<float>(groups)), mx = DeviceBuffer(std::vector<float>(groups));
    cl::Buffer mni = DeviceBuffer(std::vector<int>(groups)), mxi = DeviceBuffer(std::vector<int>(groups));
    auto k = MakeKernel("ReduceMinMaxPos");
    // The four scratch areas hold a value and an index for the minimum and for the maximum; float
    // and int both take 4 bytes.
    SetArgs(k, mn, mni, mx, mxi, in, fl, n, cl::Local(kL * 4), cl::Local(kL * 4), cl::Local(kL * 4), cl::Local(kL * 4));
    Launch(k, cl::NDRange(groups * kL), cl::NDRange(kL));
    const auto gmin = ReadBack<float>(mn, groups), gmax = ReadBack<float>(mx, groups);
    const auto imin = ReadBack<int>(mni, groups), imax = ReadBack<int>(mxi, groups);
    EXPECT_EQ(gmin[0], 1.0f);
    // The halving steps go 32, 16, 8, 4, 2, 1. Index 40 goes to slot 8 at step 32 and to slot 0 at
    // step 8, index 5 goes to slot 1 at step 4, and they meet at step 1. The tie therefore yields
    // 40 and not the first position, 5.
    EXPECT_EQ(imin[0], 40);
    EXPECT_EQ(gmax[0], 50.0f);
    EXPECT_EQ(imax[0], 60);
    // Only the value is checked: elements 64, 65, 67 and 68 all hold 10, so the position would
    // depend on the tie order. The -5 at 69 is masked out.
    EXPECT_EQ(gmin[1], 10.0f);
    EXPECT_EQ(gmax[1], 99.0f);
    EXPECT_EQ(imax[1], 66);

    // A group without flagged elements keeps the empty values and its first index.
    std::fill(flag.begin() + 64, flag.end(), 0);
    cl::Buffer fl2 = DeviceBuffer(flag);
    // The kernel object is used again with only the mask replaced. The outputs are the same
    // buffers, so the values read below replace those of the first launch.
    SetArgs(k, mn, mni, mx, mxi, in, fl2, n, cl::Local(kL * 4), cl::Local(kL * 4), cl::Local(kL * 4),
            cl::Local(kL * 4));
    Launch(k, cl::NDRange(groups * kL), cl::NDRange(kL));
    EXPECT_EQ(ReadBack<float>(mn, groups)[1], kEmptyMin);
    EXPECT_EQ(ReadBack<float>(mx, groups)[1], kEmptyMax);
    EXPECT_EQ(ReadBack<int>(mni, groups)[1], 64);
}

TEST(ClKernelReduction, MeanStdevSumsFlaggedElements) {
    const int n = 100, groups = 2;
    std::vector<float> data(n, 1000.0f);
    std::vector<char> flag(n, 0);
    data[3] = 10.0f;
    data[90] = 20.0f;
    flag[3] = flag[90] = 1;
    // Element 50 holds 1000, so counting its flag value 2 would turn the first group's sum from 10
    // into 1010.
    flag[50] = 2; // only 1 counts as flagged
    cl::Buffer in = DeviceBuffer(data), fl = DeviceBuffer(flag);
    // The sums of squares are double while the plain sums are float, so the result buffer and its
    // scratch area must both be sized for double.
    cl::Buffer sum = DeviceBuffer(std::vector<float>(groups)), sq = DeviceBuffer(std::vector<double>(groups));
    cl::Buffer cnt = DeviceBuffer(std::vector<int>(groups));
    auto k = MakeKernel("ReduceMeanStdev");
    SetArgs(k, sum, sq, cnt, in, fl, n, cl::Local(kL * sizeof(float)), cl::Local(kL * sizeof(double)),
            cl::Local(kL * sizeof(int)));
    Launch(k, cl::NDRange(groups * kL), cl::NDRange(kL));
    EXPECT_EQ(ReadBack<float>(sum, groups), (std::vector<float>{10.0f, 20.0f}));
    EXPECT_EQ(ReadBack<double>(sq, groups), (std::vector<double>{100.0, 400.0}));
    EXPECT_EQ(ReadBack<int>(cnt, groups), (std::vector<int>{1, 1}));
}

TEST(ClKernelHistogram, ClassesOfTheSpan) {
    // lo 20, hi 30, 10 classes: 25 -> class 5, 30 -> last class, outside values are not counted.
    const std::vector<float> values = {19.5f, 20.0f, 25.0f, 29.99f, 30.0f, 31.0f, 25.5f, 21.0f};
    // Unlike in the reductions, any non-zero mask value counts here: the 3 keeps 21 in class 1,
    // while the 0 removes 25.5 and lowers class 5 from 2 to 1.
    const std::vector<char> mask = {1, 1, 1, 1, 1, 1, 0, 3};
    cl::Buffer vb = DeviceBuffer(values), mb = DeviceBuffer(mask);
    cl::Buffer lo = DeviceBuffer(std::vector<float>{20.0f}), hi = DeviceBuffer(std::vector<float>{30.0f});

    cl::Buffer all = DeviceBuffer(std::vector<int>(10));
    auto h = MakeKernel("Histogram");
    SetArgs(h, all, vb, lo, hi, 10);
    Launch(h, cl::NDRange(values.size()));
    EXPECT_EQ(ReadBack<int>(all, 10), (std::vector<int>{1, 1, 0, 0, 0, 2, 0, 0, 0, 2}));

    cl::Buffer roi = DeviceBuffer(std::vector<int>(10));
    auto hr = MakeKernel("HistogramROI");
    SetArgs(hr, roi, vb, mb, lo, hi, 10);
    Launch(hr, cl::NDRange(values.size()));
    EXPECT_EQ(ReadBack<int>(roi, 10), (std::vector<int>{1, 1, 0, 0, 0, 1, 0, 0, 0, 2}));

    cl::Buffer pe = DeviceBuffer(std::vector<int>(10));
    // The running minimum starts at the largest unsigned value and the maximum at 0, so the first
    // counted class replaces both. The classes used run from 0 to 9. The values 19.5 and 31 go to
    // the below and above counters instead.
    cl::Buffer hmin = DeviceBuffer(std::vector<unsigned>{0xFFFFFFFFu}), hmax = DeviceBuffer(std::vector<unsigned>{0});
    cl::Buffer below = DeviceBuffer(std::vector<unsigned>{0}), above = DeviceBuffer(std::vector<unsigned>{0});
    auto hp = MakeKernel("HistogramROI_PE");
    SetArgs(hp, pe, vb, mb, lo, hi, hmin, hmax, below, above, 10);
    Launch(hp, cl::NDRange(values.size()));
    EXPECT_EQ(ReadBack<int>(pe, 10), (std::vector<int>{1, 1, 0, 0, 0, 1, 0, 0, 0, 2}));
    EXPECT_EQ(ReadBack<unsigned>(hmin, 1)[0], 0u);
    EXPECT_EQ(ReadBack<unsigned>(hmax, 1)[0], 9u);
    EXPECT_EQ(ReadBack<unsigned>(below, 1)[0], 1u);
    EXPECT_EQ(ReadBack<unsigned>(above, 1)[0], 1u);
}

TEST(ClKernelHistogram, PlateauClipAndRedistribution) {
    const std::vector<int> hist = {0, 3, 10, 7, 2, 25};
    const int n = static_cast<int>(hist.size());

    cl::Buffer plain = DeviceBuffer(hist);
    auto pm = MakeKernel("ParallelMin");
    SetArgs(pm, plain, 5);
    Launch(pm, cl::NDRange(n));
    EXPECT_EQ(ReadBack<int>(plain, n), (std::vector<int>{0, 3, 5, 5, 2, 5}));

    cl::Buffer pe = DeviceBuffer(hist);
    // Both counters start at 0 and collect across all classes: the counts cut off, and the number
    // of classes that were above the plateau.
    cl::Buffer cut = DeviceBuffer(std::vector<unsigned>{0}), cutCnt = DeviceBuffer(std::vector<unsigned>{0});
    auto pmp = MakeKernel("ParallelMin_PE");
    SetArgs(pmp, pe, cut, cutCnt, 5);
    Launch(pmp, cl::NDRange(n));
    EXPECT_EQ(ReadBack<int>(pe, n), (std::vector<int>{0, 3, 5, 5, 2, 5}));
    EXPECT_EQ(ReadBack<unsigned>(cut, 1)[0], 5u + 2u + 20u);
    EXPECT_EQ(ReadBack<unsigned>(cutCnt, 1)[0], 3u);

    auto dist = MakeKernel("HistogramDistribute_PE");
    // This continues from ParallelMin_PE, taking its clipped histogram and the cut total, so it
    // must run after it.
    SetArgs(dist, pe, cut, 0u, 5u, 4u, 12345u);
    Launch(dist, cl::NDRange(n));
    // Every class gains 4, the empty class 0 included, which hands out 24 of the 27 cut counts.
    // Classes may now exceed the plateau of 5, since nothing is clipped a second time.
    EXPECT_EQ(ReadBack<int>(pe, n), (std::vector<int>{4, 7, 9, 9, 6, 9}));
}

TEST(ClKernelHistogram, BlockScanOfSixteenThousandClasses) {
    // The two-level scan as the plateau mapping runs it: 128 blocks of 128 classes, then the block totals.
    const int classes = 16384, blocks = 128;
    std::vector<int> hist(classes);
    std::mt19937 rng(3);
    for (auto& v : hist)
        v = static_cast<int>(rng() % 50);
    std::vector<int> expected(classes);
    std::inclusive_scan(hist.begin(), hist.end(), expected.begin());

    cl::Buffer in = DeviceBuffer(hist), cdf = DeviceBuffer(std::vector<int>(classes));
    cl::Buffer sums = DeviceBuffer(std::vector<int>(256)), scanned = DeviceBuffer(std::vector<int>(256));
    cl::Buffer spare = DeviceBuffer(std::vector<int>(4));
    auto scan = MakeKernel("Prescan");
    SetArgs(scan, cdf, sums, in, classes, cl::Local(512));
    // 8192 work-items in groups of 64 make 128 groups, each scanning 128 classes; the 512 bytes of
    // scratch hold 128 ints. Afterwards cdf restarts at each block and sums holds the block
    // totals.
    Launch(scan, cl::NDRange(8192), cl::NDRange(64));
    // The same kernel scans the 128 block totals as one group. Its own total, the sum over all
    // classes, goes to spare.
    SetArgs(scan, scanned, spare, sums, blocks, cl::Local(512));
    Launch(scan, cl::NDRange(64), cl::NDRange(64));
    auto add = MakeKernel("Prescan_addsum");
    SetArgs(add, cdf, scanned);
    // The group size must equal the block length, as each block gets one common offset, the total
    // of the blocks before it. Class 300 lies in block 2 and needs the total of blocks 0 and 1
    // added.
    Launch(add, cl::NDRange(classes), cl::NDRange(128));
    EXPECT_EQ(ReadBack<int>(cdf, classes), expected);
    EXPECT_EQ(ReadBack<int>(spare, 1)[0], expected.back());

    // A short last block: elements at or beyond n are neither read nor written.
    const int n = 100;
    std::vector<int> small(hist.begin(), hist.begin() + n);
    std::vector<int> smallExpected(n);
    std::inclusive_scan(small.begin(), small.end(), smallExpected.begin());
    // The input has only 100 elements while the single group spans 128 slots. Running sums of
    // these counts are never negative, so a remaining -7 proves the slot was left alone.
    cl::Buffer sin = DeviceBuffer(small), sout = DeviceBuffer(std::vector<int>(128, -7)),
               ssum = DeviceBuffer(std::vector<int>(1));
    SetArgs(scan, sout, ssum, sin, n, cl::Local(512));
    Launch(scan, cl::NDRange(64), cl::NDRange(64));
    const auto got = ReadBack<int>(sout, 128);
    EXPECT_TRUE(std::equal(smallExpected.begin(), smallExpected.end(), got.begin()));
    EXPECT_TRUE(std::all_of(got.begin() + n, got.end(), [](int v) { return v == -7; }));
    EXPECT_EQ(ReadBack<int>(ssum, 1)[0], smallExpected.back());
}

} // namespace
} // namespace qvcl::test
