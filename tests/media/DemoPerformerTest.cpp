// The built-in performer: matte where it should be, a soft but narrow edge,
// varied luma, motion over time, and an opaque variant for luma keys.
#include <gtest/gtest.h>

#include <cmath>

#include "media/DemoPerformer.h"

namespace orin::media::testing {
namespace {

// BT.709 luma weights on the red, green and blue bytes give 0..255, ignoring alpha.
float luma(const std::uint8_t* p) { return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; }

struct FrameCase {
    std::uint32_t width, height;
    double time;
};

class DemoFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(DemoFrame, AlphaIsZeroAtTheCornersAndOneOnTheBody) {
    const auto [width, height, time] = GetParam();
    const Image image = makeDemoFrame(width, height, time, DemoKind::Alpha);
    // Straight RGBA, four bytes per pixel, with nothing added.
    ASSERT_EQ(image.pixels.size(), std::size_t(width) * height * 4);
    EXPECT_FALSE(image.premultiplied);
    for (auto [x, y] : {std::pair{0u, 0u}, {width - 1, 0u}, {0u, height - 1}, {width - 1, height - 1}})
        EXPECT_EQ(image.at(x, y)[3], 0) << "corner " << x << "," << y;

    // Landmarks for the same size and time locate the torso and head centres; the casts truncate
    // them to a pixel.
    const DemoLandmarks m = demoLandmarks(width, height, time);
    EXPECT_EQ(image.at(std::uint32_t(m.torsoX), std::uint32_t(m.torsoY))[3], 255);
    EXPECT_EQ(image.at(std::uint32_t(m.headX), std::uint32_t(m.headY))[3], 255);

    // Walking left from the torso centre, across the (near vertical) side of
    // the body, alpha falls from 1 to 0 within about 2 px.
    const std::uint32_t y = std::uint32_t(m.torsoY);
    std::uint32_t x = std::uint32_t(m.torsoX);
    while (x > 0 && image.at(x, y)[3] == 255) --x;
    std::uint32_t partial = 0;
    while (x > 0 && image.at(x, y)[3] > 0) {
        ++partial;
        --x;
    }
    EXPECT_GE(partial, 1u) << "the edge is soft";
    EXPECT_LE(partial, 3u) << "the edge is narrow";
}

INSTANTIATE_TEST_SUITE_P(SizesAndTimes, DemoFrame,
                         ::testing::Values(FrameCase{320, 180, 0.0}, FrameCase{320, 180, 0.6}, FrameCase{160, 160, 1.7},
                                           FrameCase{96, 54, 3.1}));

TEST(DemoPerformer, ShadingVariesOnTheFigure) {
    const Image image = makeDemoFrame(320, 180, 0.4, DemoKind::Alpha);
    double sum = 0, sumSquares = 0;
    int count = 0;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x)
            if (image.at(x, y)[3] == 255) {
                const double l = luma(image.at(x, y));
                sum += l;
                sumSquares += l * l;
                ++count;
            }
    // More than 1000 opaque pixels, so the spread is measured over a real figure.
    ASSERT_GT(count, 1000);
    const double mean = sum / count;
    // sqrt(mean of squares minus squared mean) is the standard deviation of luma.
    EXPECT_GT(std::sqrt(sumSquares / count - mean * mean), 10.0) << "luma must not be flat";
}

TEST(DemoPerformer, MovesWithTimeAndRepeatsExactly) {
    const Image a = makeDemoFrame(160, 90, 0.25, DemoKind::Alpha);
    // The same size and time must give identical bytes.
    EXPECT_EQ(a.pixels, makeDemoFrame(160, 90, 0.25, DemoKind::Alpha).pixels);
    const Image b = makeDemoFrame(160, 90, 0.55, DemoKind::Alpha);
    std::size_t changedAlpha = 0;
    // Starting at index 3 with a stride of 4 compares only alpha bytes.
    for (std::size_t i = 3; i < a.pixels.size(); i += 4) changedAlpha += a.pixels[i] != b.pixels[i];
    EXPECT_GT(changedAlpha, 200u) << "limbs must swing";
}

TEST(DemoPerformer, LumaVariantIsOpaqueBrightFigureOnDarkGround) {
    const Image image = makeDemoFrame(320, 180, 0.9, DemoKind::Luma);
    // Every alpha byte is 255 in the luma variant.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255);
    const DemoLandmarks m = demoLandmarks(320, 180, 0.9);
    EXPECT_LT(luma(image.at(0, 0)), 20.0f);
    EXPECT_GT(luma(image.at(std::uint32_t(m.torsoX), std::uint32_t(m.torsoY))), 80.0f);
    EXPECT_EQ(parseDemoKind("luma"), DemoKind::Luma);
    EXPECT_EQ(parseDemoKind("alpha"), DemoKind::Alpha);
    // Parsing is case-sensitive: "Alpha" yields no value.
    EXPECT_FALSE(parseDemoKind("Alpha").has_value());
}

}  // namespace
}  // namespace orin::media::testing
