// The body physics read back from its two targets: nothing moves during the
// warm-up while the tracked signal is already recorded, a moving performer
// gets a velocity of the right sign and roughly the right size on landscape
// and portrait fields, a frame whose framebuffer cannot be made costs that
// frame only, velocity decays faster outside the body than inside, a flat
// picture takes no measurement, the spring rings down inside its +-0.08
// limit, and an accelerating body drives the spring against its motion in
// proportion to "Inertia".
//
// Where a test needs a known starting state, it writes it into the newest
// physics targets between frames, as the previous frame would have.
// "Edge_Smooth" is 0, so the mask follows the picture without lag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "EffectHarness.h"

namespace orin::pipetest {
namespace {

constexpr Rgba8 kBodyGrey{150, 150, 150, 255};

// Fills a target with one value, as a frame's pass would have written it.
void seed(const ffgl::RenderTarget& target, float r, float g, float b, float a) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    const GLfloat value[4] = {r, g, b, a};
    glClearBufferfv(GL_COLOR, 0, value);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

class BodyPhysicsGpuTest : public EffectHarness {
protected:
    void startCase() {
        startFreshEffect();
        setParameter("Edge_Smooth", 0.0f);
    }
    Readback<float> physics() const { return readFloats(pipeline().physicsField()); }

    double seconds_ = 20.0;
};

TEST_F(BodyPhysicsGpuTest, WarmUpMovesNothingButRecordsTheSignal) {
    startCase();
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        // The performer jumps between the two frames: no velocity all the same.
        ASSERT_TRUE(runFrame(disc(300 + 80 * frame, 270, 90, kBodyGrey), seconds_ += kFrame));
        const Readback<float> phys = physics();
        for (int channel : {kR, kG, kB, kA})
            expectChannel(phys, channel, [](int, int) { return 0.0; }, [](double) { return 0.0; }, "physics field");
        const Readback<float> mask = newestMaskField();
        const Readback<float> spring = readFloats(pipeline().springVelocity());
        for (int channel : {kR, kG})
            expectChannel(spring, channel, [](int, int) { return 0.0; }, [](double) { return 0.0; }, "spring velocity");
        // A copy through a filtered sample and a half-float store: one
        // rounding, and a sample position a hair off the texel centre, which
        // on the disc's edge (luma steps of 0.3 between texels) shows.
        auto copied = [](double expected) { return halfFloatTolerance(expected, 1) + 1e-4; };
        expectChannel(spring, kB, [&](int x, int y) { return mask.at(x, y, kG); }, copied, "tracked mask");
        expectChannel(spring, kA, [&](int x, int y) { return mask.at(x, y, kA); }, copied, "tracked luma");
    }
}

// The field and input sizes of a moving-performer case: inputs twice the
// field's size, so each field texel covers 2 x 2 input texels.
struct FieldShape {
    std::uint32_t viewportWidth, viewportHeight;
    int inputWidth, inputHeight;
};
constexpr FieldShape kLandscapeField{480, 270, kInputWidth, kInputHeight};  // field 480 x 270
constexpr FieldShape kPortraitField{270, 480, 960, 1706};                     // field 480 x 853

// Mean body velocity along and across the line of motion through the disc's
// centre (field texels), over the rim where that line crosses it: there the
// edge's gradient points along the motion.
struct RimVelocity {
    double along = 0.0, across = 0.0;
    int count = 0;
};
RimVelocity rimVelocity(const Readback<float>& mask, const Readback<float>& phys, int centreX, int centreY,
                        bool horizontal) {
    RimVelocity rim;
    for (int t = -60; t <= 60; ++t) {
        const int x = horizontal ? centreX + t : centreX, y = horizontal ? centreY : centreY + t;
        const double m = mask.at(x, y, kG);
        if (m < 0.2 || m > 0.8) continue;
        rim.along += phys.at(x, y, horizontal ? kR : kG);
        rim.across += phys.at(x, y, horizontal ? kG : kR);
        ++rim.count;
    }
    if (rim.count > 0) {
        rim.along /= rim.count;
        rim.across /= rim.count;
    }
    return rim;
}

// The rim's velocity against the disc's true one (uv per second) after a
// few frames of steady motion: the regularised estimate, blended with the
// velocity of the frame before and of the neighbours, reads about three
// quarters of it, in the direction of motion. The band is narrow enough
// that a speed read 1.78 times too high or too low falls outside it.
void expectRimSpeed(const RimVelocity& rim, double expected) {
    ASSERT_GE(rim.count, 4) << "rim texels on the line of motion";
    EXPECT_GT(rim.along / expected, 0.6) << "measured " << rim.along << " of " << expected
                                         << ": the sign and size are right";
    EXPECT_LT(rim.along / expected, 1.0) << "measured " << rim.along << " of " << expected;
    EXPECT_LT(std::abs(rim.across), 0.1 * std::abs(expected)) << "across the motion: " << rim.across;
}

TEST_F(BodyPhysicsGpuTest, AMovingPerformerGetsItsVelocity) {
    struct Case {
        const char* what;
        int stepX, stepY;  // input texels per frame
        FieldShape shape;
    };
    // On the portrait field (taller than wide) a gradient divided by the
    // other axis's texel size would read 853 / 480 = 1.78 times the speed.
    const Case cases[] = {
        {"right", 4, 0, kLandscapeField},
        {"left", -4, 0, kLandscapeField},
        {"up", 0, 4, kLandscapeField},
        {"down", 0, -4, kLandscapeField},
        {"portrait field, right", 4, 0, kPortraitField},
        {"portrait field, up", 0, 4, kPortraitField},
    };
    constexpr int kFrames = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startCase();
        const FieldShape& shape = c.shape;
        if (shape.viewportWidth != kViewportWidth || shape.viewportHeight != kViewportHeight)
            resizeViewport(shape.viewportWidth, shape.viewportHeight);
        const int startX = shape.inputWidth / 2, startY = shape.inputHeight / 2;
        for (int frame = 0; frame < kFrames; ++frame)
            ASSERT_TRUE(runFrame(disc(startX + c.stepX * frame, startY + c.stepY * frame, 90, kBodyGrey,
                                      shape.inputWidth, shape.inputHeight),
                                 seconds_ += kFrame));
        ASSERT_EQ(pipeline().fieldHeight(), shape.inputHeight / 2);

        // 4 input texels a frame at 60 fps is 2 field texels a frame: 0.25
        // of the width per second, 0.44 of the landscape height or 0.14 of
        // the portrait one.
        const bool horizontal = c.stepX != 0;
        const double expected =
            horizontal ? c.stepX / double(shape.inputWidth) * 60.0 : c.stepY / double(shape.inputHeight) * 60.0;
        const int centreX = (startX + c.stepX * (kFrames - 1)) / 2, centreY = (startY + c.stepY * (kFrames - 1)) / 2;
        expectRimSpeed(rimVelocity(newestMaskField(), physics(), centreX, centreY, horizontal), expected);
    }
}

TEST_F(BodyPhysicsGpuTest, AFramebufferThatCannotBeMadeCostsOneFrameNotThePhysics) {
    // The physics framebuffers are made with the field targets: at the first
    // frame, and again when the viewport's aspect changes the field size.
    struct Case {
        const char* what;
        int framesBefore;
        std::uint32_t viewportWidth, viewportHeight;
    };
    const Case cases[] = {{"at the first frame", 0, kViewportWidth, kViewportHeight},
                          {"after a resize to 4:3", 3, 360, 270}};
    constexpr int kMovingFrames = 7;  // two of warm-up after the new allocation
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startCase();
        for (int frame = 0; frame < c.framesBefore; ++frame)
            ASSERT_TRUE(runFrame(disc(480, 270, 90, kBodyGrey), seconds_ += kFrame));
        if (c.viewportWidth != kViewportWidth || c.viewportHeight != kViewportHeight)
            resizeViewport(c.viewportWidth, c.viewportHeight);

        // The frame whose framebuffer fails answers FF_FAIL and draws nothing.
        hostTarget().clear(1.0f, 0.0f, 1.0f, 1.0f);
        ffgl::MultiTargetFramebuffer::failNextCreationsForTests(1);
        const ffgl::FFResult failed = processFrame(disc(480, 270, 90, kBodyGrey), seconds_ += kFrame);
        ffgl::MultiTargetFramebuffer::failNextCreationsForTests(0);
        EXPECT_EQ(failed, ffgl::FF_FAIL);
        const media::Image out = hostTarget().readImage();
        int drawn = 0;
        for (std::uint32_t y = 0; y < out.height; ++y)
            for (std::uint32_t x = 0; x < out.width; ++x) {
                const std::uint8_t* pixel = out.at(x, y);
                drawn += pixel[0] != 255 || pixel[1] != 0 || pixel[2] != 255 || pixel[3] != 255;
            }
        EXPECT_EQ(drawn, 0) << "pixels drawn by the failed frame";

        // The next frames allocate again and measure the body's velocity.
        for (int frame = 0; frame < kMovingFrames; ++frame)
            ASSERT_TRUE(runFrame(disc(480 + 4 * frame, 270, 90, kBodyGrey), seconds_ += kFrame));
        const int fieldHeight = pipeline().fieldHeight();
        ASSERT_EQ(fieldHeight, int(std::lround(480.0 * c.viewportHeight / c.viewportWidth)));
        expectRimSpeed(rimVelocity(newestMaskField(), physics(), (480 + 4 * (kMovingFrames - 1)) / 2,
                                   270 * fieldHeight / kInputHeight, true),
                       4.0 / kInputWidth * 60.0);
    }
}

TEST_F(BodyPhysicsGpuTest, OnAStillPictureVelocityFadesFasterOutsideTheBody) {
    startCase();
    // The left half is the performer, the right half empty.
    const media::Image halves =
        paintPicture(kInputWidth, kInputHeight, [](int x, int) { return x < kInputWidth / 2 ? kBodyGrey : kClear; });
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(runFrame(halves, seconds_ += kFrame));

    // A uniform velocity, as if the picture had been moving.
    const float u = 0.5f, v = -0.25f;
    seed(pipeline().physicsField(), u, v, 0.0f, 0.0f);
    ASSERT_TRUE(runFrame(halves, seconds_ += kFrame));

    // Nothing to measure away from the edge (at field x 240): the velocity
    // keeps exp(-1.5 dt) of itself inside the body, exp(-4 dt) outside.
    const double keepInside = std::exp(-1.5 * kFrame), keepOutside = std::exp(-4.0 * kFrame);
    ASSERT_NEAR(keepInside, 0.9753, 1e-4);
    ASSERT_NEAR(keepOutside, 0.9355, 1e-4);
    const Readback<float> phys = physics();
    struct Region {
        const char* what;
        int fromX, toX;  // field texels, clear of the edge's blur
        double keep;
    };
    for (const Region& region : {Region{"inside", 0, 200, keepInside}, Region{"outside", 280, 480, keepOutside}}) {
        int mismatches = 0;
        for (int y = 0; y < phys.height; ++y)
            for (int x = region.fromX; x < region.toX; ++x)
                mismatches += std::abs(phys.at(x, y, kR) - u * region.keep) > halfFloatTolerance(u, 2) ||
                              std::abs(phys.at(x, y, kG) - v * region.keep) > halfFloatTolerance(v, 2);
        EXPECT_EQ(mismatches, 0) << region.what << ": e.g. " << phys.at(region.fromX + 10, 100, kR) << ", "
                                 << phys.at(region.fromX + 10, 100, kG) << " for " << u * region.keep << ", "
                                 << v * region.keep;
    }
}

TEST_F(BodyPhysicsGpuTest, AFlatPictureTakesNoMeasurement) {
    startCase();
    setParameter("Scope", 0.0f);  // the whole picture is the body: the mask is flat
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(runFrame(uniformPicture(kBodyGrey), seconds_ += kFrame));
    // The whole picture brightens: the tracked signal changes everywhere,
    // but with no gradient there is nothing to say which way it moved.
    ASSERT_TRUE(runFrame(uniformPicture({250, 250, 250, 255}), seconds_ += kFrame));
    const Readback<float> phys = physics();
    for (int channel : {kR, kG})
        expectChannel(phys, channel, [](int, int) { return 0.0; }, [](double) { return 0.0; }, "velocity");
}

// The spring: stiffness k = 101 (about 1.6 Hz) and damping ratio 0.35.
constexpr double kSpringStiffness = 101.0;
const double kSpringDamping = 2.0 * 0.35 * std::sqrt(kSpringStiffness);

// The spring by itself: semi-implicit Euler, the displacement limited to
// +-0.08.
struct Spring {
    double velocity = 0.0;
    double displacement = 0.0;
    void step(double dt) {
        const double k = kSpringStiffness, c = kSpringDamping;
        velocity += (-k * displacement - c * velocity) * dt;
        displacement = std::clamp(displacement + velocity * dt, -0.08, 0.08);
    }
};

TEST_F(BodyPhysicsGpuTest, WithoutInertiaTheSpringRingsDownWithinItsLimit) {
    startCase();
    setParameter("Scope", 0.0f);
    setParameter("Inertia", 0.0f);
    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(runFrame(uniformPicture(kBodyGrey), seconds_ += kFrame));
    // A displaced spring at rest, u beyond the limit and v inside it, and a
    // body velocity whose decay would drive the spring if "Inertia" were not 0.
    const double startU = 0.1, startV = -0.03;
    seed(pipeline().physicsField(), 0.5f, 0.5f, float(startU), float(startV));
    seed(pipeline().springVelocity(), 0.0f, 0.0f, 1.0f, float(kBodyGrey.r / 255.0));

    Spring springU{0.0, startU}, springV{0.0, startV};
    int signChanges = 0;
    double previousV = startV, largestLate = 0.0;
    for (int frame = 0; frame < 32; ++frame) {
        ASSERT_TRUE(runFrame(uniformPicture(kBodyGrey), seconds_ += kFrame));
        springU.step(kFrame);
        springV.step(kFrame);
        const Readback<float> phys = physics();
        const double du = phys.at(240, 135, kB), dv = phys.at(240, 135, kA);
        ASSERT_NEAR(du, springU.displacement, 2e-3) << "frame " << frame;
        ASSERT_NEAR(dv, springV.displacement, 2e-3) << "frame " << frame;
        ASSERT_LE(std::abs(du), 0.08) << "frame " << frame;
        signChanges += (dv < 0) != (previousV < 0);
        previousV = dv;
        if (frame >= 24) largestLate = std::max(largestLate, std::abs(dv));
    }
    EXPECT_GE(signChanges, 2) << "it overshoots";
    EXPECT_LT(largestLate, 0.25 * std::abs(startV)) << "and settles";
}

// The spring of every field texel driven by the body velocity the frames
// measured there, as the physics pass integrates it: the acceleration,
// limited to +-6 uv/s^2, pushes the spring 3 x "Inertia" against itself.
struct DrivenSpringField {
    int width, height;
    std::vector<double> velocity, displacement, previousBody;  // (u, v) per texel

    DrivenSpringField(int w, int h)
        : width(w), height(h), velocity(2 * w * h), displacement(2 * w * h), previousBody(2 * w * h) {}

    void step(const Readback<float>& body, double dt, double inertia) {
        const double k = kSpringStiffness, c = kSpringDamping;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int axis = 0; axis < 2; ++axis) {
                    const std::size_t i = 2 * (std::size_t(y) * width + x) + axis;
                    const double measured = body.at(x, y, axis == 0 ? kR : kG);
                    const double acc = std::clamp((measured - previousBody[i]) / dt, -6.0, 6.0);
                    velocity[i] += (-k * displacement[i] - c * velocity[i] - acc * 3.0 * inertia) * dt;
                    displacement[i] = std::clamp(displacement[i] + velocity[i] * dt, -0.08, 0.08);
                    previousBody[i] = measured;
                }
            }
        }
    }
    double displacementAt(int x, int y, int axis) const {
        return displacement[2 * (std::size_t(y) * width + x) + axis];
    }
};

TEST_F(BodyPhysicsGpuTest, AnAcceleratingBodyDisplacesTheSpringAgainstItsMotion) {
    // The disc rests through the warm-up, then sets off right and up, 2, 4
    // and 6 input texels further each frame.
    const int offsets[] = {0, 0, 0, 2, 6, 12};
    struct Row {
        float inertia;
        double sumU = 0.0, sumV = 0.0;  // displacement summed over the field
    };
    Row rows[] = {{1.0f}, {2.0f}};
    for (Row& row : rows) {
        SCOPED_TRACE("Inertia " + std::to_string(row.inertia));
        startCase();
        setParameter("Inertia", row.inertia);
        DrivenSpringField spring(kFieldWidth, kFieldHeight);
        for (int frame = 0; frame < int(std::size(offsets)); ++frame) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const int offset = offsets[frame];
            ASSERT_TRUE(runFrame(disc(480 + offset, 270 + offset, 90, kBodyGrey), seconds_ += kFrame));
            if (frame < 2) continue;  // warm-up: the spring stays at rest
            const Readback<float> phys = physics();
            spring.step(phys, pipeline().frameDt(), row.inertia);
            // Half-float stores of velocity, spring velocity and displacement
            // every frame.
            auto tolerance = [](double expected) { return 2e-3 * std::abs(expected) + 1e-4; };
            expectChannel(phys, kB, [&](int x, int y) { return spring.displacementAt(x, y, 0); }, tolerance,
                          "u displacement");
            expectChannel(phys, kA, [&](int x, int y) { return spring.displacementAt(x, y, 1); }, tolerance,
                          "v displacement");
        }
        const Readback<float> phys = physics();
        double absU = 0.0, absV = 0.0, largest = 0.0;
        for (int y = 0; y < phys.height; ++y) {
            for (int x = 0; x < phys.width; ++x) {
                const double u = phys.at(x, y, kB), v = phys.at(x, y, kA);
                row.sumU += u;
                row.sumV += v;
                absU += std::abs(u);
                absV += std::abs(v);
                largest = std::max({largest, std::abs(u), std::abs(v)});
            }
        }
        // The body pulls ahead, the spring lags: most of the displacement
        // points left and down.
        EXPECT_LT(row.sumU, -0.7 * absU) << "u: " << row.sumU << " of " << absU;
        EXPECT_LT(row.sumV, -0.7 * absV) << "v: " << row.sumV << " of " << absV;
        EXPECT_LT(largest, 0.079) << "inside the limit, which would cut the doubling";
    }
    // The measured velocity does not depend on "Inertia", and the spring
    // starts at rest: twice the drive is twice the displacement.
    EXPECT_NEAR(rows[1].sumU / rows[0].sumU, 2.0, 0.02);
    EXPECT_NEAR(rows[1].sumV / rows[0].sumV, 2.0, 0.02);
}

}  // namespace
}  // namespace orin::pipetest
