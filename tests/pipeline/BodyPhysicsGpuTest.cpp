// The body physics read back from its two targets: nothing moves during the
// warm-up while the tracked signal is already recorded, a moving performer
// gets a velocity of the right sign and roughly the right size, velocity
// decays faster outside the body than inside, a flat picture takes no
// measurement, and the spring rings down inside its +-0.08 limit.
//
// Where a test needs a known starting state, it writes it into the newest
// physics targets between frames, as the previous frame would have.
// "Edge_Smooth" is 0, so the mask follows the picture without lag.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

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

TEST_F(BodyPhysicsGpuTest, AMovingPerformerGetsItsVelocity) {
    struct Case {
        const char* what;
        int stepX, stepY;  // input texels per frame
    };
    const Case cases[] = {{"right", 4, 0}, {"left", -4, 0}, {"up", 0, 4}, {"down", 0, -4}};
    constexpr int kFrames = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startCase();
        for (int frame = 0; frame < kFrames; ++frame)
            ASSERT_TRUE(runFrame(disc(480 + c.stepX * frame, 270 + c.stepY * frame, 90, kBodyGrey), seconds_ += kFrame));

        // 4 input texels a frame at 60 fps is 2 field texels a frame: 0.25
        // of the width or 0.44 of the height per second. Measured on the
        // rim where it crosses the line of motion through the disc's centre,
        // the edge's gradient points along the motion there.
        const bool horizontal = c.stepX != 0;
        const double expected = horizontal ? c.stepX / double(kInputWidth) * 60.0 : c.stepY / double(kInputHeight) * 60.0;
        const int centreX = (480 + c.stepX * (kFrames - 1)) / 2, centreY = (270 + c.stepY * (kFrames - 1)) / 2;
        const Readback<float> mask = newestMaskField();
        const Readback<float> phys = physics();
        double along = 0, across = 0;
        int count = 0;
        for (int t = -60; t <= 60; ++t) {
            const int x = horizontal ? centreX + t : centreX, y = horizontal ? centreY : centreY + t;
            const double m = mask.at(x, y, kG);
            if (m < 0.2 || m > 0.8) continue;
            along += phys.at(x, y, horizontal ? kR : kG);
            across += phys.at(x, y, horizontal ? kG : kR);
            ++count;
        }
        ASSERT_GE(count, 4) << "rim texels on the line of motion";
        along /= count;
        across /= count;
        EXPECT_GT(along / expected, 0.5) << "measured " << along << " of " << expected << ": the sign and size are right";
        EXPECT_LT(along / expected, 1.3) << "measured " << along << " of " << expected;
        EXPECT_LT(std::abs(across), 0.1 * std::abs(expected)) << "across the motion: " << across;
    }
}

TEST_F(BodyPhysicsGpuTest, OnAStillPictureVelocityFadesFasterOutsideTheBody) {
    startCase();
    // The left half is the performer, the right half empty.
    const host::Image halves =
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

// The spring by itself: semi-implicit Euler with k = 101 and damping ratio
// 0.35, the displacement limited to +-0.08.
struct Spring {
    double velocity = 0.0;
    double displacement = 0.0;
    void step(double dt) {
        const double k = 101.0, c = 2.0 * 0.35 * std::sqrt(k);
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

}  // namespace
}  // namespace orin::pipetest
