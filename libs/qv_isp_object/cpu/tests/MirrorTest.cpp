// Mirror and flip of a raw frame.
// The library keeps its internals hidden, so the test builds its own copy of them.
#include "../Mirror.cpp"

#include <gtest/gtest.h>

#include <vector>

namespace ispcpu {
namespace {

struct MirrorCase {
    int mirror;
    int flip;
    std::vector<std::uint16_t> expected;
};

TEST(MirrorFlip, EachCombinationOnA3x2Frame)
{
    const std::vector<std::uint16_t> frame = {1, 2, 3,
                                              4, 5, 6};
    const MirrorCase cases[] = {
        {0, 0, {1, 2, 3, 4, 5, 6}},
        {1, 0, {3, 2, 1, 6, 5, 4}},
        {0, 1, {4, 5, 6, 1, 2, 3}},
        {1, 1, {6, 5, 4, 3, 2, 1}},
        {2, 0, {1, 2, 3, 4, 5, 6}},
        {1, -1, {1, 2, 3, 4, 5, 6}},
        {0, 7, {1, 2, 3, 4, 5, 6}},
    };
    for (const MirrorCase& c : cases) {
        std::vector<std::uint16_t> image = frame;
        std::vector<std::uint16_t> scratch(6);
        MirrorFlip(image.data(), 3, 2, c.mirror, c.flip, scratch.data());
        EXPECT_EQ(image, c.expected) << c.mirror << "," << c.flip;
    }
}

TEST(MirrorFlip, HalfTurnTwiceRestoresTheFrame)
{
    std::vector<std::uint16_t> image(5 * 4);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint16_t>(1000 + i * 37);
    const std::vector<std::uint16_t> original = image;
    std::vector<std::uint16_t> scratch(image.size());
    MirrorFlip(image.data(), 5, 4, 1, 1, scratch.data());
    EXPECT_NE(image, original);
    MirrorFlip(image.data(), 5, 4, 1, 1, scratch.data());
    EXPECT_EQ(image, original);
}

}  // namespace
}  // namespace ispcpu
