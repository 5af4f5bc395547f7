// A built-in animated performer: a figure of soft-edged capsules (head,
// torso, two-segment arms and legs) whose limbs swing with time. Used as the
// default input of orin-render and by tests and benchmarks that need a
// moving subject without footage.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "media/Image.h"

namespace orin::media {

enum class DemoKind {
    // Straight-alpha figure: alpha 1 inside, a ~2 px soft edge, alpha 0
    // (and black) elsewhere.
    Alpha,
    // Opaque picture for luma keys: the bright figure over a dark
    // background, alpha 1 everywhere.
    Luma,
};

std::optional<DemoKind> parseDemoKind(const std::string& name);  // "alpha" | "luma"
const char* demoKindName(DemoKind kind);

// Draws the performer at `timeSeconds` into a straight-alpha picture (top
// row first). The same arguments always give the same pixels.
Image makeDemoFrame(std::uint32_t width, std::uint32_t height, double timeSeconds, DemoKind kind);

// Where the figure is, in pixels from the top-left corner, so tests can probe
// pixels that are surely inside or outside the figure.
struct DemoLandmarks {
    float torsoX, torsoY;   // centre of the torso
    float headX, headY;     // centre of the head
    float figureHeight;     // head top to feet
    float torsoHalfWidth;   // radius of the torso capsule
};
DemoLandmarks demoLandmarks(std::uint32_t width, std::uint32_t height, double timeSeconds);

}  // namespace orin::media
