// Plateau-equalised and detail-enhanced grey images, checked bit for bit against a plain one-pixel-at-
// a-time version of the same arithmetic, over frames that reach every path of the engine's fast loops.
#include "GreyReference.h"
#include "IspTestUtil.h"
#include "ispkit/RoiParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace isptest;

namespace {

using Agc = __qv_camera_isp_sdk_agc_config_param__;

constexpr float kInf = std::numeric_limits<float>::infinity();

using greyref::kTableEntries;
using greyref::Picture;

// Scenes, each a different way to stress the bins, the neighbourhoods and the conversions.
enum class Scene { kWarm, kUniform, kFlat, kTiny, kEdges, kExtreme };

std::vector<float> MakeScene(Scene s, int w, int h, unsigned seed) {
    std::vector<float> t(static_cast<std::size_t>(w) * h);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float& v = t[static_cast<std::size_t>(y) * w + x];
            // The scene centres on whole pixels. NOLINTNEXTLINE(bugprone-integer-division)
            const float dx = static_cast<float>(x - w / 3) / static_cast<float>(w);
            // NOLINTNEXTLINE(bugprone-integer-division): as above
            const float dy = static_cast<float>(y - h / 2) / static_cast<float>(h);
            switch (s) {
            case Scene::kWarm: // gradient, hot spot and noise, as a camera sees a room
                v = 18.0f + 6.0f * static_cast<float>(x) / static_cast<float>(w) +
                    3.0f * static_cast<float>(y) / static_cast<float>(h) +
                    15.0f * std::exp(-40.0f * (dx * dx + dy * dy)) + noise(rng);
                break;
            case Scene::kUniform: // spills past both ends of the span
                v = 10.0f + 40.0f * u(rng);
                break;
            case Scene::kFlat: v = 25.0f; break;
            case Scene::kTiny: // a spread of a few thousandths of a degree
                v = 25.0f + 0.002f * u(rng);
                break;
            case Scene::kEdges: { // exactly on bin edges and on the span's ends
                const int k = static_cast<int>(u(rng) * 260.0f) - 2;
                v = 15.0f + static_cast<float>(k) * (30.0f / 256.0f);
                break;
            }
            case Scene::kExtreme: {
                static const float odd[] = {std::nanf(""), -std::nanf(""), kInf, -kInf, FLT_MAX, -FLT_MAX, FLT_MIN,
                                            1e-42f,        -1e-42f,        0.0f, -0.0f, 15.0f,   45.0f,    1e30f};
                const float r = u(rng);
                v = r < 0.5f ? odd[static_cast<int>(u(rng) * 14.0f) % 14] : 10.0f + 40.0f * u(rng);
                break;
            }
            }
        }
    return t;
}

const char* SceneName(Scene s) {
    static const char* names[] = {"warm", "uniform", "flat", "tiny", "edges", "extreme"};
    return names[static_cast<int>(s)];
}

using qvtest::RoiParam;

// Slots 0 (the frame), 1 (an ellipse), 2 (a polygon), 3 (a line) and 4 (a point); slot 9 is never set.
constexpr int kRoiSlots[] = {0, 1, 2, 3, 4, 9};

void SetRois(std::uint64_t handle, int w, int h) {
    const auto frame = RoiParam(QV_ROI_RECTANGLE, 0, 0, w, h);
    ASSERT_EQ(QISPCPUSDK_SetROI(handle, &frame, 0), SUCCESS);
    const auto ellipse = RoiParam(QV_ROI_ELLIPSE, w / 4, h / 4, std::max(1, w / 2), std::max(1, h / 2));
    ASSERT_EQ(QISPCPUSDK_SetROI(handle, &ellipse, 1), SUCCESS);
    auto poly = RoiParam(QV_ROI_POLYGON, 0, 0, 0, 0);
    poly.point_count = 4;
    poly.points[0] = {0, 0};
    poly.points[1] = {w - 1, h / 3};
    poly.points[2] = {w / 2, h - 1};
    poly.points[3] = {0, h / 2};
    ASSERT_EQ(QISPCPUSDK_SetROI(handle, &poly, 2), SUCCESS);
    auto line = RoiParam(QV_ROI_LINE, 0, 0, 0, 0);
    line.point_count = 2;
    line.points[0] = {0, h - 1};
    line.points[1] = {w - 1, 0};
    ASSERT_EQ(QISPCPUSDK_SetROI(handle, &line, 3), SUCCESS);
    const auto point = RoiParam(QV_ROI_POINT, w / 2, h / 2, 0, 0);
    ASSERT_EQ(QISPCPUSDK_SetROI(handle, &point, 4), SUCCESS);
}

std::vector<std::uint8_t> MaskOf(std::uint64_t handle, int w, int h, int slot) {
    std::vector<std::uint32_t> bits(static_cast<std::size_t>(w) * h);
    EXPECT_EQ(QISPCPUSDK_GetROIMask(handle, bits.data()), SUCCESS);
    std::vector<std::uint8_t> mask(bits.size());
    for (std::size_t p = 0; p < bits.size(); ++p)
        mask[p] = (bits[p] >> slot) & 1;
    return mask;
}

std::string Describe(const Agc& a) {
    return "mode " + std::to_string(a.mode) + " span " + std::to_string(a.temp_low) + ".." +
           std::to_string(a.temp_high) + " roi " + std::to_string(a.roi_index) + " limit " +
           std::to_string(a.plateau_limit) + " gain " + std::to_string(a.detail_gain);
}

// Compares the engine's picture with the reference's; reports the first difference only.
void ExpectSamePicture(std::uint64_t handle, const std::vector<float>& temp, int w, int h,
                       const std::vector<std::uint8_t>& mask, const Agc& agc) {
    SCOPED_TRACE(Describe(agc));
    const Picture want = greyref::Grey(temp, w, h, mask, agc);
    Picture got{std::vector<std::uint8_t>(temp.size(), 0xAB), {}};
    got.table.fill(-777.0f);
    ASSERT_EQ(QISPCPUSDK_GetGreyImage(handle, got.grey.data(), got.table.data(), temp.data(), &agc), SUCCESS);
    const auto diff = std::mismatch(want.grey.begin(), want.grey.end(), got.grey.begin());
    if (diff.first != want.grey.end()) {
        const auto p = diff.first - want.grey.begin();
        ADD_FAILURE() << "grey differs at (" << p % w << ", " << p / w << "), temperature " << temp[p] << ": want "
                      << int{*diff.first} << ", got " << int{*diff.second};
    }
    for (int g = 0; g < kTableEntries; ++g) {
        // Bit for bit, so -0 and NaN differences count. NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        if (std::memcmp(&want.table[g], &got.table[g], sizeof(float)) != 0) {
            ADD_FAILURE() << "table entry " << g << " differs: want " << want.table[g] << ", got " << got.table[g];
            break;
        }
    }
}

struct Size {
    int w;
    int h;
};

class GreyIdentity : public ::testing::TestWithParam<Size> {};

TEST_P(GreyIdentity, EqualisedAndDetailPicturesMatchTheReferenceBitForBit) {
    const auto [w, h] = GetParam();
    const int n = w * h;
    CpuObject o(w, h);
    ASSERT_NE(o.handle(), 0u);
    SetRois(o.handle(), w, h);
    std::vector<std::uint8_t> masks[10];
    for (int slot : kRoiSlots)
        masks[slot] = MaskOf(o.handle(), w, h, slot);

    // Spans: ordinary, upside down, empty, a thousandth of a degree, unbounded and undefined. Limits:
    // the live screen's, none, every bin clipped, and a limit below zero.
    const std::vector<Agc> base = {
        {1, 15.0f, 45.0f, 0, std::max(1, n / 128), 1.5f},
        {1, 45.0f, 15.0f, 0, std::max(1, n / 128), 1.5f},
        {1, 25.0f, 25.0f, 0, std::max(1, n / 128), 1.5f},
        {1, 25.0f, 25.001f, 0, std::max(1, n / 128), 1.5f},
        {1, -FLT_MAX, FLT_MAX, 0, std::max(1, n / 128), 1.5f},
        {1, std::nanf(""), 30.0f, 0, std::max(1, n / 128), 1.5f},
        {1, 15.0f, 45.0f, 0, 1 << 30, 1.5f},
        {1, 15.0f, 45.0f, 0, 0, 1.5f},
        {1, 15.0f, 45.0f, 0, -3, 1.5f},
    };
    const bool large = n > 100000;
    const std::vector<Scene> scenes = large ? std::vector<Scene>{Scene::kWarm, Scene::kExtreme}
                                            : std::vector<Scene>{Scene::kWarm, Scene::kUniform, Scene::kFlat,
                                                                 Scene::kTiny, Scene::kEdges,   Scene::kExtreme};
    unsigned seed = 1;
    for (Scene s : scenes) {
        SCOPED_TRACE(SceneName(s));
        const std::vector<float> temp = MakeScene(s, w, h, seed++);
        for (const Agc& b : base) {
            for (int mode : {1, 2}) {
                Agc a = b;
                a.mode = mode;
                ExpectSamePicture(o.handle(), temp, w, h, masks[0], a);
            }
        }
        if (large)
            continue;
        // Other masks and gains on the ordinary span.
        for (int slot : kRoiSlots) {
            for (float gain : {0.0f, -2.0f, 100.0f}) {
                const Agc a{2, 15.0f, 45.0f, slot, 4, gain};
                ExpectSamePicture(o.handle(), temp, w, h, masks[slot], a);
            }
            ExpectSamePicture(o.handle(), temp, w, h, masks[slot], Agc{1, 15.0f, 45.0f, slot, 4, 0.0f});
        }
    }
}

// A frame without pixels has nothing to count or filter: the table is still written.
TEST(GreyIdentity, FramesWithoutPixelsGiveTheReferenceTable) {
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 6}, std::pair{6, 0}}) {
        CpuObject o(w, h);
        ASSERT_NE(o.handle(), 0u);
        for (int mode : {1, 2}) {
            const Agc agc{mode, 15.0f, 45.0f, 0, 4, 1.5f};
            const Picture want = greyref::Grey({}, w, h, {}, agc);
            // Buffers of one element, so that none is null; the engine touches neither.
            float temp = 25.0f;
            std::uint8_t grey = 0xAB;
            std::array<float, kTableEntries> table;
            table.fill(-777.0f);
            ASSERT_EQ(QISPCPUSDK_GetGreyImage(o.handle(), &grey, table.data(), &temp, &agc), SUCCESS);
            EXPECT_EQ(grey, 0xAB);
            // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the table must match bit for bit
            EXPECT_EQ(std::memcmp(table.data(), want.table.data(), sizeof table), 0) << mode;
        }
    }
}

// The live screens' sizes, and small and odd ones that leave the lanes partly empty.
INSTANTIATE_TEST_SUITE_P(Sizes, GreyIdentity,
                         ::testing::Values(Size{384, 288}, Size{640, 480}, Size{1024, 768}, Size{1, 1}, Size{1, 9},
                                           Size{9, 1}, Size{7, 7}, Size{13, 5}, Size{14, 3}, Size{17, 11}, Size{33, 4},
                                           Size{100, 8}),
                         [](const ::testing::TestParamInfo<Size>& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

} // namespace
