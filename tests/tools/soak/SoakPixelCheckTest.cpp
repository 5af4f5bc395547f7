// The per-frame pixel checks of orin-soak on hand-made targets: a viewport
// inside a larger target filled by the host, with faults put in one at a time.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tools/soak/SoakPixelCheck.h"

namespace orin::soak {
namespace {

// A 7x5 target whose 3x2 viewport starts at (2,1), so host fill surrounds the viewport on all four
// sides.
constexpr std::uint32_t kWidth = 7, kHeight = 5;
const PixelRect kViewport{2, 1, 3, 2};  // x 2..4, y 1..2 from the bottom

// The host's fill everywhere, a valid colour inside the viewport.
std::vector<float> goodFrame() {
    std::vector<float> rgba;
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // This hand-written test must agree with kViewport: x 2..4 and y 1..2, with rows
            // stored from y = 0 upward and four floats per pixel.
            const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
            // Each colour channel (0.2, 0.1, 0.4) is at or below alpha 0.4, so this pixel is a
            // valid premultiplied colour.
            if (inside)
                rgba.insert(rgba.end(), {0.2f, 0.1f, 0.4f, 0.4f});
            else
                rgba.insert(rgba.end(), std::begin(kTargetFill), std::end(kTargetFill));
        }
    return rgba;
}

// Row-major RGBA offset; for example, pixel (4,2) starts at float (2*7+4)*4 = 72.
float* pixel(std::vector<float>& rgba, std::uint32_t x, std::uint32_t y) { return &rgba[(y * kWidth + x) * 4]; }

TEST(SoakPixelCheckTest, AValidFrameHasNoBadPixel) {
    const PixelReport report = checkPixels(goodFrame(), kWidth, kHeight, kViewport);
    EXPECT_EQ(report.badPixels, 0u);
    EXPECT_FALSE(report.hasExample);
    // With no bad pixel there is no example, and describe returns an empty string.
    EXPECT_EQ(report.describe(kViewport), "");
}

TEST(SoakPixelCheckTest, RangeEndsAndHalfFloatRoundingPass) {
    std::vector<float> rgba = goodFrame();
    const float edge[4] = {0, 0, 0, 0};
    const float opaque[4] = {1, 1, 1, 1};
    // Red exceeds alpha by exactly kPremultipliedTolerance, so the tolerance is inclusive; all
    // zeros and all ones are the ends of the range and must also pass.
    const float rounded[4] = {0.5f + kPremultipliedTolerance, 0, 0, 0.5f};
    std::copy(edge, edge + 4, pixel(rgba, 2, 1));
    std::copy(opaque, opaque + 4, pixel(rgba, 3, 1));
    std::copy(rounded, rounded + 4, pixel(rgba, 4, 2));
    EXPECT_EQ(checkPixels(rgba, kWidth, kHeight, kViewport).badPixels, 0u);
}

struct Fault {
    const char* what;
    std::uint32_t x, y;
    float value[4];
    // A pointer to member, so one table can name which PixelReport tally each fault must raise.
    std::uint64_t PixelReport::*counter;
};

TEST(SoakPixelCheckTest, EachFaultIsCountedAndShown) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Faults sit on both sides of the viewport edge: (2,3) is just above its top row and (5,1)
    // just right of it; a transparent pixel at (0,0) still counts as drawn outside because it
    // differs from kTargetFill; green 0.01 under alpha 0 is colour above alpha.
    const Fault faults[] = {
        {"non-finite", 2, 1, {nan, 0, 0, 1}, &PixelReport::nonFinite},
        {"non-finite", 4, 2, {0, 0, 0, inf}, &PixelReport::nonFinite},
        {"outside 0..1", 3, 2, {0, 0, 0, 1.5f}, &PixelReport::outOfRange},
        {"outside 0..1", 3, 1, {-0.01f, 0, 0, 0.5f}, &PixelReport::outOfRange},
        {"colour above alpha", 4, 1, {0.6f, 0.1f, 0.1f, 0.5f}, &PixelReport::notPremultiplied},
        {"colour above alpha", 2, 2, {0, 0.01f, 0, 0}, &PixelReport::notPremultiplied},
        {"drawn outside the viewport", 0, 0, {0, 0, 0, 0}, &PixelReport::drawnOutside},
        {"drawn outside the viewport", 5, 1, {0.2f, 0.1f, 0.4f, 0.4f}, &PixelReport::drawnOutside},
        {"drawn outside the viewport", 2, 3, {0.25f, 0.125f, 0.5f, 0.7f}, &PixelReport::drawnOutside},
        {"left undrawn", 3, 2, {kTargetFill[0], kTargetFill[1], kTargetFill[2], kTargetFill[3]},
         &PixelReport::undrawnInside},
    };
    for (const Fault& fault : faults) {
        // A fresh frame for each fault keeps the total at exactly one bad pixel, and the example
        // must report that pixel's target coordinates.
        std::vector<float> rgba = goodFrame();
        std::copy(fault.value, fault.value + 4, pixel(rgba, fault.x, fault.y));
        const PixelReport report = checkPixels(rgba, kWidth, kHeight, kViewport);
        EXPECT_EQ(report.badPixels, 1u) << fault.what << " at " << fault.x << "," << fault.y;
        EXPECT_EQ(report.*fault.counter, 1u) << fault.what << " at " << fault.x << "," << fault.y;
        EXPECT_EQ(report.exampleWhat, fault.what);
        EXPECT_EQ(report.exampleX, fault.x);
        EXPECT_EQ(report.exampleY, fault.y);
        EXPECT_NE(report.describe(kViewport).find(fault.what), std::string::npos) << report.describe(kViewport);
    }
}

// Here NaN in all four components counts once in nonFinite and once in badPixels. Of (3,2) and
// (4,1), the example is (4,1) because the lower row is scanned first; describe converts it to
// viewport coordinates, (4-2, 1-1) = 2,0.
TEST(SoakPixelCheckTest, CountsPixelsNotComponentsAndReportsTheFirstFromTheBottom) {
    std::vector<float> rgba = goodFrame();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float* p : {pixel(rgba, 3, 2), pixel(rgba, 4, 1)}) {
        p[0] = p[1] = p[2] = p[3] = nan;
    }
    const PixelReport report = checkPixels(rgba, kWidth, kHeight, kViewport);
    EXPECT_EQ(report.nonFinite, 2u);
    EXPECT_EQ(report.badPixels, 2u);
    EXPECT_EQ(report.exampleX, 4u);
    EXPECT_EQ(report.exampleY, 1u);
    EXPECT_NE(report.describe(kViewport).find("viewport pixel 2,0"), std::string::npos) << report.describe(kViewport);
}

TEST(SoakPixelCheckTest, AViewportDrawnAtTheCornerInsteadOfItsOriginIsCaught) {
    // What a plugin that ignores the viewport origin leaves behind.
    std::vector<float> rgba;
    // A 3x2 picture placed at the target's origin (0,0) instead of the viewport's origin (2,1).
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            if (x < 3 && y < 2)
                rgba.insert(rgba.end(), {0.2f, 0.1f, 0.4f, 0.4f});
            else
                rgba.insert(rgba.end(), std::begin(kTargetFill), std::end(kTargetFill));
        }
    const PixelReport report = checkPixels(rgba, kWidth, kHeight, kViewport);
    // Six pixels are drawn, and only (2,1) falls inside the viewport, so 6 - 1 = 5 are outside;
    // the viewport holds 6 pixels, so 6 - 1 = 5 are left undrawn; together that makes 10.
    EXPECT_EQ(report.drawnOutside, 5u);   // 3x2 drawn at the corner; only (2, 1) is in the viewport
    EXPECT_EQ(report.undrawnInside, 5u);  // the viewport's other five pixels
    EXPECT_EQ(report.badPixels, 10u);
}

TEST(SoakPixelCheckTest, AnAllTransparentViewportIsBlank) {
    std::vector<float> rgba = goodFrame();
    // blank is a separate flag from badPixels: a frame can be blank with no invalid pixel.
    EXPECT_FALSE(checkPixels(rgba, kWidth, kHeight, kViewport).blank);
    // Zeroes all six viewport pixels, giving a fully transparent, yet premultiplied-valid,
    // picture.
    for (std::uint32_t y = 1; y < 3; ++y)
        for (std::uint32_t x = 2; x < 5; ++x) std::fill(pixel(rgba, x, y), pixel(rgba, x, y) + 4, 0.0f);
    const PixelReport blank = checkPixels(rgba, kWidth, kHeight, kViewport);
    EXPECT_TRUE(blank.blank);
    EXPECT_EQ(blank.badPixels, 0u) << "each pixel is valid on its own";
    // Alpha 0.01 with zero colour is still valid, so this change only clears the blank flag.
    pixel(rgba, 4, 2)[3] = 0.01f;
    EXPECT_FALSE(checkPixels(rgba, kWidth, kHeight, kViewport).blank) << "one visible pixel is a picture";
}

TEST(SoakPixelCheckTest, AShortReadbackIsAllBad) {
    // Eight floats cover two of the 35 pixels; the whole target is then reported bad, 7*5 = 35.
    const PixelReport report = checkPixels(std::vector<float>(8), kWidth, kHeight, kViewport);
    EXPECT_EQ(report.badPixels, std::uint64_t(kWidth) * kHeight);
}

}  // namespace
}  // namespace orin::soak
