/*
 * Computes single-precision float hashes of one or two inputs, giving one, two or three results.
 * Each scales its inputs by small constants and takes fractional parts; the two-input versions
 * then add a dot product against a shifted swizzle and fold the result back with fract.
 */
#include "CpuReference.h"

#include <cmath>

namespace orin::testing {
namespace {

// For x = -0.25 this gives 0.75, because floor rounds toward minus infinity.
float fract(float x) { return x - std::floor(x); }

struct Vec3 {
    float x, y, z;
};

float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

float hash11(float p) {
    p = fract(p * 0.1031f);
    p *= p + 33.33f;
    p *= p + p;
    return fract(p);
}

float hash21(float px, float py) {
    Vec3 q{fract(px * 0.1031f), fract(py * 0.1031f), fract(px * 0.1031f)};
    const float d = dot(q, Vec3{q.y + 33.33f, q.z + 33.33f, q.x + 33.33f});
    q = {q.x + d, q.y + d, q.z + d};
    return fract((q.x + q.y) * q.z);
}

std::array<float, 2> hash22(float px, float py) {
    Vec3 q{fract(px * 0.1031f), fract(py * 0.1030f), fract(px * 0.0973f)};
    const float d = dot(q, Vec3{q.y + 33.33f, q.z + 33.33f, q.x + 33.33f});
    q = {q.x + d, q.y + d, q.z + d};
    return {fract((q.x + q.y) * q.z), fract((q.x + q.z) * q.y)};
}

std::array<float, 3> hash32(float px, float py) {
    Vec3 q{fract(px * 0.1031f), fract(py * 0.1030f), fract(px * 0.0973f)};
    // Unlike hash22, q.y is paired with q.x + 33.33 and q.z with q.z + 33.33.
    const float d = dot(q, Vec3{q.y + 33.33f, q.x + 33.33f, q.z + 33.33f});
    q = {q.x + d, q.y + d, q.z + d};
    return {fract((q.x + q.y) * q.z), fract((q.x + q.z) * q.y), fract((q.y + q.z) * q.x)};
}

float wrappedDistance(float a, float b) {
    const float d = std::fabs(a - b);
    // Example: a = 0.95 and b = 0.05 give d = 0.9, so the result is 0.1.
    return std::fmin(d, 1.0f - d);
}

}  // namespace orin::testing
