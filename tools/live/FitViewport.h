// Where the output picture goes in the window: beside the parameter panel
// (never under it), scaled to fit what is left with its aspect kept,
// centred, bars on the two sides or above and below.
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

// The picture in a window whose left `panelWidth` columns hold the panel:
// fitted into the rest, and placed there.
ViewRect fitBesidePanel(std::uint32_t pictureWidth, std::uint32_t pictureHeight, int windowWidth, int windowHeight,
                        int panelWidth);

// The panel's width in a window that wide: kPanelWidth, but never more than
// half the window, so that the picture keeps the larger part.
constexpr int kPanelWidth = 330;
int panelWidthFor(int windowWidth);

// Smallest width the picture opens at.
constexpr int kMinPictureWidth = 640;

// The window's size at start for a picture of that size, with `panelWidth`
// columns beside it for the panel (0 without): the picture's own size,
// scaled up (aspect kept) to at least kMinPictureWidth wide, and down to fit
// beside the panel within the display's usable area when it is larger (a
// display size of 0 means unknown: no limit).
void initialWindowSize(std::uint32_t pictureWidth, std::uint32_t pictureHeight, int displayWidth, int displayHeight,
                       int panelWidth, int& width, int& height);

}  // namespace orin::live
