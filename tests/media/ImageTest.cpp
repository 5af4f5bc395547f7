// Pictures in memory: premultiplying and back loses no more than the 8-bit
// steps allow, for every colour and alpha; a picture laid over a background
// follows c + b * (1 - a); rows flip between top-first and bottom-first;
// file names say their extension in one way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "media/FileNames.h"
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

// A whole picture converts each channel as the one-channel rule does, for
// every value at every alpha (red, green and blue each see all 256 values).
TEST(AlphaConversion, PicturesConvertEveryValueAtEveryAlphaAsOneChannelDoes) {
    Image premultiplied(256, 256, true);
    for (int a = 0; a < 256; ++a) {
        for (int p = 0; p < 256; ++p) {
            std::uint8_t* pixel = &premultiplied.pixels[(std::size_t(a) * 256 + p) * 4];
            pixel[0] = std::uint8_t(p), pixel[1] = std::uint8_t(255 - p), pixel[2] = std::uint8_t(p ^ 0x5A);
            pixel[3] = std::uint8_t(a);
        }
    }
    const Image straight = toStraight(premultiplied);
    for (std::size_t i = 0; i < straight.pixels.size(); i += 4) {
        const std::uint8_t a = premultiplied.pixels[i + 3];
        for (int c = 0; c < 3; ++c) {
            const std::uint8_t value = premultiplied.pixels[i + c];
            ASSERT_EQ(straight.pixels[i + c], unpremultiplyChannel(value, a)) << "value " << int(value) << " alpha " << int(a);
        }
        ASSERT_EQ(straight.pixels[i + 3], a);
    }
}

// c + b * (1 - a), rounded, from premultiplied colour c, or from straight
// colour premultiplied first; always opaque.
TEST(LayOverBackground, FollowsTheOverOperatorFromEitherAlphaForm) {
    const Colour background = {0x33, 0x66, 0xCC};
    const struct {
        bool premultiplied;
        std::uint8_t pixel[4];
        std::uint8_t expected[3];
    } cases[] = {
        {true, {0, 0, 0, 0}, {0x33, 0x66, 0xCC}},        // transparent: the background
        {true, {10, 20, 30, 255}, {10, 20, 30}},         // opaque: the picture
        {true, {100, 50, 25, 128}, {125, 101, 127}},     // 100 + 51 * 127/255, ...
        {false, {200, 100, 50, 128}, {125, 101, 127}},   // the same colour, straight
        {true, {250, 250, 250, 10}, {255, 255, 255}},    // more than white: clamped
    };
    Image opaque;
    for (const auto& c : cases) {
        Image picture(1, 1, c.premultiplied);
        picture.pixels.assign(c.pixel, c.pixel + 4);
        layOverBackground(picture, background, opaque);
        EXPECT_TRUE(opaque.premultiplied);
        EXPECT_EQ(opaque.pixels, (std::vector<std::uint8_t>{c.expected[0], c.expected[1], c.expected[2], 255}))
            << int(c.pixel[0]) << "," << int(c.pixel[3]) << (c.premultiplied ? " premultiplied" : " straight");
    }
}

TEST(FlipRows, ReversesTheRowOrderInPlaceOrIntoACopy) {
    const std::vector<int> rows = {1, 2, 3, 4, 5, 6, 7, 8, 9};  // three rows of three
    std::vector<int> copied(rows.size());
    flipRows(rows.data(), copied.data(), 3, 3);
    EXPECT_EQ(copied, (std::vector<int>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
    std::vector<int> inPlace = rows;
    flipRows(inPlace, 3, 3);
    EXPECT_EQ(inPlace, copied);
    std::vector<float> even = {1, 2, 3, 4};
    flipRows(even, 1, 4);
    EXPECT_EQ(even, (std::vector<float>{4, 3, 2, 1}));
}

TEST(FileNames, TheExtensionIsTakenFromTheFileNameInLowerCase) {
    const struct {
        const char* path;
        const char* extension;
    } cases[] = {
        {"look.MP4", ".mp4"}, {"a/Take.Mkv", ".mkv"}, {".mkv", ".mkv"},         {"out/v1.2", ".2"},
        {"out.mkv/frames", ""}, {"frames", ""},       {"clip.tar.GZ", ".gz"}, {"dir.d/", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lowerExtension(c.path), c.extension) << c.path;
    EXPECT_TRUE(hasStillExtension("a/B.JPEG"));
    EXPECT_TRUE(hasStillExtension("x.png"));
    EXPECT_FALSE(hasStillExtension("x.png.partial-12"));
    EXPECT_FALSE(hasStillExtension("png"));
}

}  // namespace
}  // namespace orin::media::testing
