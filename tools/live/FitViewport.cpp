#include "tools/live/FitViewport.h"

#include <algorithm>
#include <cmath>

namespace orin::live {

ViewRect fitWithAspect(std::uint32_t pictureWidth, std::uint32_t pictureHeight, int windowWidth, int windowHeight) {
    if (pictureWidth == 0 || pictureHeight == 0 || windowWidth <= 0 || windowHeight <= 0) return {};
    ViewRect rect;
    // Compare the aspects as products, exactly: the side that fills the
    // window is the one whose ratio is the tighter.
    const std::uint64_t wideWindow = std::uint64_t(windowWidth) * pictureHeight;
    const std::uint64_t widePicture = std::uint64_t(windowHeight) * pictureWidth;
    if (wideWindow >= widePicture) {
        rect.height = windowHeight;
        rect.width = int(std::lround(double(windowHeight) * pictureWidth / pictureHeight));
    } else {
        rect.width = windowWidth;
        rect.height = int(std::lround(double(windowWidth) * pictureHeight / pictureWidth));
    }
    rect.width = std::clamp(rect.width, 1, windowWidth);
    rect.height = std::clamp(rect.height, 1, windowHeight);
    rect.x = (windowWidth - rect.width) / 2;
    rect.y = (windowHeight - rect.height) / 2;
    return rect;
}

void initialWindowSize(std::uint32_t pictureWidth, std::uint32_t pictureHeight, int displayWidth, int displayHeight,
                       int& width, int& height) {
    width = int(std::max<std::uint32_t>(pictureWidth, 1));
    height = int(std::max<std::uint32_t>(pictureHeight, 1));
    if (width < kMinWindowWidth) {
        height = std::max(1, int(std::lround(double(height) * kMinWindowWidth / width)));
        width = kMinWindowWidth;
    }
    if (displayWidth > 0 && displayHeight > 0 && (width > displayWidth || height > displayHeight)) {
        const ViewRect inside = fitWithAspect(std::uint32_t(width), std::uint32_t(height), displayWidth, displayHeight);
        width = inside.width;
        height = inside.height;
    }
}

}  // namespace orin::live
