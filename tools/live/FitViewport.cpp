/*
 * Places the output picture in the window. fitWithAspect finds the largest centred rectangle of
 * the picture's aspect. fitBesidePanel runs it on the columns right of the panel and shifts the
 * result there. initialWindowSize reuses it to shrink a too-large opening size to the display.
 */
#include "tools/live/FitViewport.h"

#include <algorithm>
#include <cmath>

namespace orin::live {

ViewRect fitWithAspect(std::uint32_t pictureWidth, std::uint32_t pictureHeight, int windowWidth, int windowHeight) {
    // A zero picture side would divide by zero below.
    if (pictureWidth == 0 || pictureHeight == 0 || windowWidth <= 0 || windowHeight <= 0) return {};
    ViewRect rect;
    // Compare the aspects as products, exactly: the side that fills the
    // window is the one whose ratio is the tighter.
    const std::uint64_t wideWindow = std::uint64_t(windowWidth) * pictureHeight;
    const std::uint64_t widePicture = std::uint64_t(windowHeight) * pictureWidth;
    // Example: a 1920x1080 picture in a 1000x1000 window gives 1,080,000 against 1,920,000, so the
    // width fills: 1000 wide, lround(562.5) = 563 high, y = 437 / 2 = 218.
    if (wideWindow >= widePicture) {
        rect.height = windowHeight;
        rect.width = int(std::lround(double(windowHeight) * pictureWidth / pictureHeight));
    } else {
        rect.width = windowWidth;
        rect.height = int(std::lround(double(windowWidth) * pictureHeight / pictureWidth));
    }
    // An extreme aspect can round a side to 0, e.g. 1x10000 in 100x100 gives lround(0.01) = 0,
    // raised here to 1.
    rect.width = std::clamp(rect.width, 1, windowWidth);
    rect.height = std::clamp(rect.height, 1, windowHeight);
    // Integer halving puts an odd spare pixel in the right or top bar.
    rect.x = (windowWidth - rect.width) / 2;
    rect.y = (windowHeight - rect.height) / 2;
    return rect;
}

ViewRect fitBesidePanel(std::uint32_t pictureWidth, std::uint32_t pictureHeight, int windowWidth, int windowHeight,
                        int panelWidth) {
    // The upper bound of max(windowWidth, 0) keeps clamp's bounds in order; a panel as wide as the
    // window leaves 0 columns and an empty rectangle.
    panelWidth = std::clamp(panelWidth, 0, std::max(windowWidth, 0));
    ViewRect rect = fitWithAspect(pictureWidth, pictureHeight, windowWidth - panelWidth, windowHeight);
    // An empty rectangle stays at x 0.
    if (rect.width > 0) rect.x += panelWidth;
    return rect;
}

// E.g. 500 wide gives 250, 1000 gives 330, a negative width gives 0.
int panelWidthFor(int windowWidth) { return std::clamp(windowWidth / 2, 0, kPanelWidth); }

void initialWindowSize(std::uint32_t pictureWidth, std::uint32_t pictureHeight, int displayWidth, int displayHeight,
                       int panelWidth, int& width, int& height) {
    width = int(std::max<std::uint32_t>(pictureWidth, 1));
    height = int(std::max<std::uint32_t>(pictureHeight, 1));
    if (width < kMinPictureWidth) {
        // E.g. 320x240 opens at 640x480.
        height = std::max(1, int(std::lround(double(height) * kMinPictureWidth / width)));
        width = kMinPictureWidth;
    }
    const int roomWidth = displayWidth - panelWidth;
    // Only shrinks, and only when the display size is known and room is left beside the panel.
    if (displayWidth > 0 && displayHeight > 0 && roomWidth > 0 && (width > roomWidth || height > displayHeight)) {
        const ViewRect inside = fitWithAspect(std::uint32_t(width), std::uint32_t(height), roomWidth, displayHeight);
        width = inside.width;
        height = inside.height;
    }
    // The panel is added after fitting, so the picture part is the fitted size.
    width += panelWidth;
}

}  // namespace orin::live
