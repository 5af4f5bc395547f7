// Alpha conversions: premultiplying and back loses no more than the 8-bit
// steps allow, for every colour and alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "media/Image.h"

namespace orin::media::testing {
namespace {

TEST(AlphaConversion, RoundTripStaysWithinTheQuantisationStep) {
    for (int a = 1; a <= 255; ++a) {
        // Premultiplied values are steps of a/255; coming back, one step is 255/a.
        const int allowed = int(std::ceil(255.0 / (2.0 * a)));
        for (int c = 0; c <= 255; ++c) {
            const int back = unpremultiplyChannel(premultiplyChannel(std::uint8_t(c), std::uint8_t(a)), std::uint8_t(a));
            ASSERT_LE(std::abs(back - c), allowed) << "c=" << c << " a=" << a;
        }
    }
    EXPECT_EQ(premultiplyChannel(200, 255), 200);
    EXPECT_EQ(premultiplyChannel(255, 128), 128);
    EXPECT_EQ(unpremultiplyChannel(77, 0), 0);
    EXPECT_EQ(unpremultiplyChannel(200, 100), 255) << "colour brighter than alpha clamps";
}

TEST(AlphaConversion, ImagesConvertOnceAndKnowTheirForm) {
    Image straight(1, 1, false);
    straight.pixels = {200, 100, 50, 128};
    const Image premultiplied = toPremultiplied(straight);
    EXPECT_TRUE(premultiplied.premultiplied);
    EXPECT_EQ(premultiplied.pixels, (std::vector<std::uint8_t>{100, 50, 25, 128}));
    EXPECT_EQ(toPremultiplied(premultiplied).pixels, premultiplied.pixels) << "already premultiplied: unchanged";
    EXPECT_EQ(toStraight(premultiplied).pixels, (std::vector<std::uint8_t>{199, 100, 50, 128}));
    EXPECT_EQ(toStraight(straight).pixels, straight.pixels);
}

}  // namespace
}  // namespace orin::media::testing
