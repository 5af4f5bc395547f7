// CPU versions of the library's hash functions, in 32-bit float with the same
// operation order as the GLSL, to compare GPU read-backs against.
#pragma once

#include <array>

namespace orin::testing {

float hash11(float p);
float hash21(float px, float py);
std::array<float, 2> hash22(float px, float py);
std::array<float, 3> hash32(float px, float py);

// Distance between two values in [0, 1) measured around the unit circle, so a
// hash that lands just below 1 on one side and just above 0 on the other
// counts as close.
float wrappedDistance(float a, float b);

}  // namespace orin::testing
