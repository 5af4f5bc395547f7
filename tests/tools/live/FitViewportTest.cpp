// Where the output goes in orin-live's window: fitted with its aspect
// kept and centred, and the window's size at start.
#include <gtest/gtest.h>

#include "tools/live/FitViewport.h"

namespace orin::live {
namespace {

TEST(FitViewport, ThePictureFillsOneSideAndIsCentredOnTheOther) {
    const struct {
        std::uint32_t pictureWidth, pictureHeight;
        int windowWidth, windowHeight;
        ViewRect expected;
    } cases[] = {
        {960, 540, 960, 540, {0, 0, 960, 540}},      // same size
        {960, 540, 1280, 540, {160, 0, 960, 540}},   // wider window: bars left and right
        {960, 540, 960, 1000, {0, 230, 960, 540}},   // taller window: bars above and below
        {320, 180, 1920, 1080, {0, 0, 1920, 1080}},  // scaled up
        {640, 480, 1000, 500, {166, 0, 667, 500}},   // 666.67 rounds to 667, centred in what is left
        {1, 1000, 100, 100, {49, 0, 1, 100}},        // never thinner than a pixel
        {960, 540, 0, 540, {0, 0, 0, 0}},            // a minimised window
        {0, 540, 960, 540, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const ViewRect r = fitWithAspect(c.pictureWidth, c.pictureHeight, c.windowWidth, c.windowHeight);
        EXPECT_EQ(r.x, c.expected.x) << c.pictureWidth << "x" << c.pictureHeight << " in " << c.windowWidth << "x"
                                     << c.windowHeight;
        EXPECT_EQ(r.y, c.expected.y) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(r.width, c.expected.width) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(r.height, c.expected.height) << c.windowWidth << "x" << c.windowHeight;
    }
}

TEST(FitViewport, ThePictureKeepsToTheRightOfThePanel) {
    const struct {
        std::uint32_t pictureWidth, pictureHeight;
        int windowWidth, windowHeight, panelWidth;
        ViewRect expected;
    } cases[] = {
        {320, 180, 970, 360, 330, {330, 0, 640, 360}},  // opened for it: the picture at its full size beside
        {960, 540, 1290, 1000, 330, {330, 230, 960, 540}},
        {960, 540, 640, 360, 320, {320, 90, 320, 180}},  // a narrow window: bars above and below
        {960, 540, 960, 540, 0, {0, 0, 960, 540}},       // panel hidden
        {960, 540, 300, 540, 330, {0, 0, 0, 0}},         // no room left
    };
    for (const auto& c : cases) {
        const ViewRect r =
            fitBesidePanel(c.pictureWidth, c.pictureHeight, c.windowWidth, c.windowHeight, c.panelWidth);
        EXPECT_EQ(r.x, c.expected.x) << c.windowWidth << "x" << c.windowHeight << " panel " << c.panelWidth;
        EXPECT_EQ(r.y, c.expected.y) << c.windowWidth << "x" << c.windowHeight << " panel " << c.panelWidth;
        EXPECT_EQ(r.width, c.expected.width) << c.windowWidth << "x" << c.windowHeight << " panel " << c.panelWidth;
        EXPECT_EQ(r.height, c.expected.height) << c.windowWidth << "x" << c.windowHeight << " panel " << c.panelWidth;
        // Never over the panel.
        if (r.width > 0) {
            EXPECT_GE(r.x, c.panelWidth);
        }
    }
    EXPECT_EQ(panelWidthFor(1290), 330);
    EXPECT_EQ(panelWidthFor(500), 250) << "the picture keeps half of a narrow window";
}

TEST(FitViewport, TheWindowOpensWithThePictureAtLeast640WideBesideThePanelAndWithinTheDisplay) {
    const struct {
        std::uint32_t pictureWidth, pictureHeight;
        int displayWidth, displayHeight, panelWidth;
        int width, height;
    } cases[] = {
        {960, 540, 1920, 1080, 0, 960, 540},
        {320, 180, 1920, 1080, 0, 640, 360},
        {960, 540, 1920, 1080, 330, 1290, 540},    // the panel beside the picture
        {320, 180, 1920, 1080, 330, 970, 360},
        {3840, 2160, 1920, 1050, 0, 1867, 1050},   // the display's usable height, aspect kept
        {1920, 1080, 1920, 1050, 330, 1920, 894},  // the usable width beside the panel
        {3840, 2160, 0, 0, 0, 3840, 2160},         // display size unknown
    };
    for (const auto& c : cases) {
        int width = 0, height = 0;
        initialWindowSize(c.pictureWidth, c.pictureHeight, c.displayWidth, c.displayHeight, c.panelWidth, width,
                          height);
        EXPECT_EQ(width, c.width) << c.pictureWidth << "x" << c.pictureHeight;
        EXPECT_EQ(height, c.height) << c.pictureWidth << "x" << c.pictureHeight;
    }
}

}  // namespace
}  // namespace orin::live
