// Where the output picture goes in the window: scaled to fit with its
// aspect kept, centred, bars on the two sides or above and below.
#pragma once

#include <cstdint>

namespace orin::live {

// In window pixels; x, y from the bottom-left corner as GL counts them
// (centring makes the two orders agree anyway).
struct ViewRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The largest rectangle of the picture's aspect inside the window, centred.
// Sides are rounded to whole pixels and never exceed the window; a window
// or picture of no area gives an empty rectangle.
ViewRect fitWithAspect(std::uint32_t pictureWidth, std::uint32_t pictureHeight, int windowWidth, int windowHeight);

// Smallest width the window opens at: room for the panel beside the
// picture.
constexpr int kMinWindowWidth = 640;

// The window's size at start for a picture of that size: the picture's own
// size, scaled up (aspect kept) to at least kMinWindowWidth wide, and down
// to fit within the display's usable area when it is larger (a display
// size of 0 means unknown: no limit).
void initialWindowSize(std::uint32_t pictureWidth, std::uint32_t pictureHeight, int displayWidth, int displayHeight,
                       int& width, int& height);

}  // namespace orin::live
