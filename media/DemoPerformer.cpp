#include "media/DemoPerformer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace orin::media {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Vec2 {
    float x, y;
};
Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length(Vec2 a) { return std::sqrt(dot(a, a)); }

// Direction of a limb hanging at `angle` radians from straight down
// (positive swings toward +x). Image y grows downwards.
Vec2 hanging(float angle, float len) { return {std::sin(angle) * len, std::cos(angle) * len}; }

// A colour in 0..1 floats, before it is rounded to the picture's bytes.
struct FloatRgb {
    float r, g, b;
};

// One body part: a capsule from a to b (an ellipse for the head).
struct Part {
    Vec2 a, b;
    float radius;
    FloatRgb colour;
    bool ellipse = false;
    float ellipseRy = 0;  // vertical radius of the head
};

// Signed distance in pixels (negative inside) and how deep inside the part
// the point is (0 at the edge, 1 on the axis) for shading.
struct Hit {
    float distance;
    float depth;
};

Hit distanceTo(const Part& part, Vec2 p) {
    if (part.ellipse) {
        const Vec2 q = {(p.x - part.a.x) / part.radius, (p.y - part.a.y) / part.ellipseRy};
        const float k = length(q);
        const float d = (k - 1.0f) * std::min(part.radius, part.ellipseRy);
        return {d, std::clamp(1.0f - k, 0.0f, 1.0f)};
    }
    const Vec2 ab = part.b - part.a;
    const float t = std::clamp(dot(p - part.a, ab) / std::max(dot(ab, ab), 1e-6f), 0.0f, 1.0f);
    const float axisDistance = length(p - (part.a + ab * t));
    return {axisDistance - part.radius, std::clamp(1.0f - axisDistance / part.radius, 0.0f, 1.0f)};
}

struct Pose {
    std::array<Part, 10> parts;
    DemoLandmarks landmarks;
};

Pose posePerformer(std::uint32_t width, std::uint32_t height, double t) {
    const float H = 0.8f * float(height);  // figure height
    const float omega = float(2.0 * kPi * 0.8);  // limb swing, 0.8 Hz
    const float phase = omega * float(t);
    const float swing = std::sin(phase);
    const float cx = 0.5f * float(width) + 0.04f * float(width) * float(std::sin(2.0 * kPi * 0.25 * t));
    const float top = 0.1f * float(height) - 0.02f * H * std::sin(phase);  // hop as the limbs open

    const FloatRgb skin{0.93f, 0.76f, 0.62f};
    const FloatRgb shirt{0.25f, 0.58f, 0.92f};
    const FloatRgb sleeve{0.35f, 0.68f, 0.95f};
    const FloatRgb trousers{0.55f, 0.52f, 0.78f};

    const Vec2 head{cx, top + 0.07f * H};
    const Vec2 neck{cx, top + 0.17f * H};
    const Vec2 hips{cx, top + 0.47f * H};
    const float shoulderOffset = 0.1f * H;
    const float hipOffset = 0.05f * H;

    Pose pose{};
    int n = 0;
    pose.parts[n++] = Part{head, head, 0.055f * H, skin, true, 0.07f * H};
    pose.parts[n++] = Part{neck, hips, 0.08f * H, shirt};
    // Jumping jacks seen from the front: arms rise and legs spread together,
    // each side mirrored, with a little bend at elbows and knees.
    const float open = 0.5f + 0.5f * swing;  // 0 closed .. 1 open
    for (int side = -1; side <= 1; side += 2) {
        const float s = float(side);
        const float upperArm = s * (0.25f + 1.1f * open);
        const float foreArm = upperArm + s * (0.2f + 0.45f * open);
        const Vec2 shoulder{cx + s * shoulderOffset, top + 0.19f * H};
        const Vec2 elbow = shoulder + hanging(upperArm, 0.16f * H);
        const Vec2 hand = elbow + hanging(foreArm, 0.15f * H);
        pose.parts[n++] = Part{shoulder, elbow, 0.032f * H, sleeve};
        pose.parts[n++] = Part{elbow, hand, 0.026f * H, skin};

        const float thigh = s * (0.06f + 0.3f * open);
        const float shin = thigh - s * 0.12f * open;
        const Vec2 hip{cx + s * hipOffset, hips.y};
        const Vec2 knee = hip + hanging(thigh, 0.24f * H);
        const Vec2 foot = knee + hanging(shin, 0.24f * H);
        pose.parts[n++] = Part{hip, knee, 0.046f * H, trousers};
        pose.parts[n++] = Part{knee, foot, 0.036f * H, trousers};
    }
    const Vec2 torso = (neck + hips) * 0.5f;
    pose.landmarks = {torso.x, torso.y, head.x, head.y, H, 0.08f * H};
    return pose;
}

std::uint8_t toByte(float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

std::optional<DemoKind> parseDemoKind(const std::string& name) {
    if (name == "alpha") return DemoKind::Alpha;
    if (name == "luma") return DemoKind::Luma;
    return std::nullopt;
}

const char* demoKindName(DemoKind kind) { return kind == DemoKind::Alpha ? "alpha" : "luma"; }

DemoLandmarks demoLandmarks(std::uint32_t width, std::uint32_t height, double timeSeconds) {
    return posePerformer(width, height, timeSeconds).landmarks;
}

Image makeDemoFrame(std::uint32_t width, std::uint32_t height, double timeSeconds, DemoKind kind) {
    const Pose pose = posePerformer(width, height, timeSeconds);
    const FloatRgb background{0.04f, 0.045f, 0.06f};
    Image image(width, height, false);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const Vec2 p{float(x) + 0.5f, float(y) + 0.5f};
            Hit nearest{1e30f, 0};
            const Part* part = nullptr;
            for (const Part& candidate : pose.parts) {
                const Hit hit = distanceTo(candidate, p);
                if (hit.distance < nearest.distance) {
                    nearest = hit;
                    part = &candidate;
                }
            }
            // Coverage ramps over 2 px centred on the outline.
            const float alpha = std::clamp(0.5f - 0.5f * nearest.distance, 0.0f, 1.0f);
            // Rounded shading across each limb plus a light falling from the
            // top, so the figure's luma varies.
            const float shade = (0.55f + 0.45f * std::sqrt(nearest.depth)) *
                                (1.05f - 0.3f * float(y) / float(std::max(height, 1u)));
            FloatRgb c{part->colour.r * shade, part->colour.g * shade, part->colour.b * shade};
            std::uint8_t* px = image.at(x, y);
            if (kind == DemoKind::Alpha) {
                if (alpha <= 0.0f) continue;  // stays transparent black
                px[0] = toByte(c.r);
                px[1] = toByte(c.g);
                px[2] = toByte(c.b);
                px[3] = toByte(alpha);
            } else {
                px[0] = toByte(background.r + (c.r - background.r) * alpha);
                px[1] = toByte(background.g + (c.g - background.g) * alpha);
                px[2] = toByte(background.b + (c.b - background.b) * alpha);
                px[3] = 255;
            }
        }
    }
    return image;
}

}  // namespace orin::media
