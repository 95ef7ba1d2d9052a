// Mirror and flip of a raw frame.
// The library keeps its internals hidden, so the test builds its own copy of them.
#include "../Mirror.cpp" // NOLINT(bugprone-suspicious-include): the hidden internals, built into the test

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace ispcpu {
namespace {

// Checks that MirrorFlip reverses columns, rows or both in place, using a caller's scratch buffer
// as large as the frame. A table of small frames fixes the meaning of the two switches, a second
// test compares larger frames with index arithmetic, and a third turns a frame twice to get it
// back.
struct MirrorCase {
    int mirror;
    int flip;
    std::vector<std::uint16_t> expected;
};

TEST(MirrorFlip, EachCombinationOnA3x2Frame) {
    const std::vector<std::uint16_t> frame = {1, 2, 3, 4, 5, 6};
    // Only 0 and 1 are valid switches. Another value in either one leaves the frame alone, so
    // mirror 1 with flip -1 does not mirror either.
    const MirrorCase cases[] = {
        {0, 0, {1, 2, 3, 4, 5, 6}}, {1, 0, {3, 2, 1, 6, 5, 4}},  {0, 1, {4, 5, 6, 1, 2, 3}}, {1, 1, {6, 5, 4, 3, 2, 1}},
        {2, 0, {1, 2, 3, 4, 5, 6}}, {1, -1, {1, 2, 3, 4, 5, 6}}, {0, 7, {1, 2, 3, 4, 5, 6}},
    };
    for (const MirrorCase& c : cases) {
        std::vector<std::uint16_t> image = frame;
        std::vector<std::uint16_t> scratch(6);
        MirrorFlip(image.data(), 3, 2, c.mirror, c.flip, scratch.data());
        EXPECT_EQ(image, c.expected) << c.mirror << "," << c.flip;
    }
}

// Rows long enough for the wide swaps, odd and even, against indexing worked out here.
TEST(MirrorFlip, EveryPixelLandsWhereItsMirrorOrFlipSays) {
    // A width of 1 leaves mirroring without effect, and a height of 1 does the same for flipping.
    for (const auto& [w, h] :
         {std::pair{37, 5}, std::pair{16, 4}, std::pair{8, 3}, std::pair{1, 7}, std::pair{40, 1}}) {
        std::vector<std::uint16_t> frame(static_cast<std::size_t>(w) * h);
        // The largest frame has 185 pixels and ends at 1291, so each pixel is distinct and a
        // misplaced one shows.
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<std::uint16_t>(i * 7 + 3);
        for (int mirror : {0, 1})
            for (int flip : {0, 1}) {
                std::vector<std::uint16_t> image = frame;
                std::vector<std::uint16_t> scratch(frame.size());
                MirrorFlip(image.data(), w, h, mirror, flip, scratch.data());
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // In a row of 37, column 0 takes its value from column 36, and column 18
                        // stays in place.
                        const int sx = mirror ? w - 1 - x : x;
                        const int sy = flip ? h - 1 - y : y;
                        ASSERT_EQ(image[static_cast<std::size_t>(y) * w + x],
                                  frame[static_cast<std::size_t>(sy) * w + sx])
                            << w << "x" << h << " " << mirror << flip << " at " << x << "," << y;
                    }
            }
    }
}

TEST(MirrorFlip, HalfTurnTwiceRestoresTheFrame) {
    std::vector<std::uint16_t> image(5 * 4);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint16_t>(1000 + i * 37);
    const std::vector<std::uint16_t> original = image;
    std::vector<std::uint16_t> scratch(image.size());
    MirrorFlip(image.data(), 5, 4, 1, 1, scratch.data());
    // Without this check, a call that does nothing would pass the test.
    EXPECT_NE(image, original);
    MirrorFlip(image.data(), 5, 4, 1, 1, scratch.data());
    EXPECT_EQ(image, original);
}

} // namespace
} // namespace ispcpu
