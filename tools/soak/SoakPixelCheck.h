// The checks orin-soak makes on every frame it reads back from its RGBA16F
// host target, on plain floats so they can be tested without GL.
//
// Inside the host viewport every pixel must be a valid premultiplied colour:
// all four components finite and in [0, 1], colour at most alpha (within a
// tolerance for half-float rounding). Outside the viewport the target must
// still hold the colour the host filled it with (the plugin drew where it
// was not asked to), and inside it no pixel may still hold that colour (the
// plugin left part of its viewport undrawn). A viewport that is all
// transparent black is flagged apart (PixelReport::blank).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orin::soak {

// What the host fills the whole target with before each frame: a valid
// premultiplied colour, exactly representable in half floats, that no
// drawing produces by chance in all four components.
constexpr float kTargetFill[4] = {0.25f, 0.125f, 0.5f, 0.75f};

// Colour may exceed alpha by this much: two half-float steps just below 1.
constexpr float kPremultipliedTolerance = 1.0f / 1024.0f;

struct PixelRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;  // from the bottom-left corner
};

struct PixelReport {
    std::uint64_t nonFinite = 0;         // NaN or infinite component inside the viewport
    std::uint64_t outOfRange = 0;        // finite, but below 0 or above 1
    std::uint64_t notPremultiplied = 0;  // colour above alpha
    std::uint64_t drawnOutside = 0;      // outside the viewport, not the fill any more
    std::uint64_t undrawnInside = 0;     // inside the viewport, still the fill
    std::uint64_t badPixels = 0;         // pixels with at least one of the above
    // Every pixel of the viewport is transparent black: valid pixels, but
    // what a guarded shader makes of NaN state everywhere, never a picture
    // of the performer.
    bool blank = false;

    // The first bad pixel, for the failure report.
    bool hasExample = false;
    std::uint32_t exampleX = 0, exampleY = 0;  // target pixels from the bottom-left
    float example[4] = {};
    std::string exampleWhat;

    // "3 non-finite, 1 drawn outside the viewport; first at 4,7 (in the
    // viewport at 1,2): nan,0,0,1 (non-finite)"
    std::string describe(const PixelRect& viewport) const;
};

// `rgba`: targetWidth * targetHeight * 4 floats with the BOTTOM row first
// (GL order).
PixelReport checkPixels(const std::vector<float>& rgba, std::uint32_t targetWidth, std::uint32_t targetHeight,
                        const PixelRect& viewport);

}  // namespace orin::soak
