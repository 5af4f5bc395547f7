// The wrapper main on a real context: the inertia displacement of fxUV and
// the motion reveal. The test effect writes (fxUV, fxUV0) as its colour.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "support/GLTest.h"
#include "ShaderTestProgram.h"

namespace orin::testing {
namespace {

const char* const kCoordinateEffect = "void main() { fragColor = vec4(i_uv, fxUV0); }\n";

constexpr int kSize = 2;
constexpr float kMaxU = 0.5f;
constexpr float kMaxV = 0.75f;

// i_uv at the centre of pixel (x, y) of the kSize x kSize target.
float iu(int x) { return (static_cast<float>(x) + 0.5f) / kSize * kMaxU; }
float iv(int y) { return (static_cast<float>(y) + 0.5f) / kSize * kMaxV; }

class WrapperGpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GLTest::processContext(), nullptr) << GLTest::processContextError();
        program_ = std::make_unique<ShaderTestProgram>(
            effectProgramText(kCoordinateEffect, {true, true}, libraryParameters()));
        ASSERT_TRUE(program_->ok()) << program_->log();
        program_->setVec2("maxUV", kMaxU, kMaxV);
    }
    std::unique_ptr<ShaderTestProgram> program_;
};

struct InertiaCase {
    const char* name;
    float inertia;
    float pre;              // fxInertiaPre
    Rgba phys;              // ba: spring displacement
    Rgba inertiaField;      // rg: precomputed low-pass
    float shiftU, shiftV;   // expected displacement in uv, before maxUV
};

TEST_F(WrapperGpuTest, InertiaDisplacesTheEffectCoordinate) {
    const InertiaCase cases[] = {
        {"inertia 0 leaves i_uv", 0.0f, 0.0f, {0, 0, 0.01f, 0}, {0, 0, 0, 1}, 0.0f, 0.0f},
        {"displacement 0.001 is below the dead zone", 1.0f, 0.0f, {0, 0, 0.001f, 0}, {0, 0, 0, 1}, 0.0f, 0.0f},
        // smoothstep(0.0015, 0.005, 0.00325) = 0.5
        {"middle of the dead-zone ramp", 1.0f, 0.0f, {0, 0, 0.00325f, 0}, {0, 0, 0, 1}, 0.001625f, 0.0f},
        {"nine-tap low-pass of the spring field", 1.0f, 0.0f, {0, 0, 0.01f, -0.006f}, {0, 0, 0, 1}, 0.01f, -0.006f},
        // length 0.05 is cut to 0.02, then doubled by Inertia 2
        {"long displacement is limited to 0.02", 2.0f, 0.0f, {0, 0, 0.03f, 0.04f}, {0, 0, 0, 1}, 0.024f, 0.032f},
        {"precomputed field replaces the taps", 1.0f, 1.0f, {0, 0, 0.03f, 0}, {0, 0.01f, 0, 1}, 0.0f, 0.01f},
    };
    for (const InertiaCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestTexture phys(c.phys);
        TestTexture pre(c.inertiaField);
        program_->bindTexture("physField", 1, phys);
        program_->bindTexture("inertiaField", 2, pre);
        program_->setFloat("Inertia", c.inertia);
        program_->setFloat("fxInertiaPre", c.pre);
        program_->setFloat("Motion_Mode", 0.0f);
        const std::vector<Rgba> pixels = program_->render(kSize, kSize);
        // Uniform fields: the taps all read the same value, so only float
        // rounding of the weighted mean (about 1e-9 here) separates the
        // results.
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Rgba& p = pixels[y * kSize + x];
                EXPECT_NEAR(p.r, iu(x) - c.shiftU * kMaxU, 1e-6f);
                EXPECT_NEAR(p.g, iv(y) - c.shiftV * kMaxV, 1e-6f);
                EXPECT_NEAR(p.b, iu(x), 1e-6f) << "fxUV0 must stay undisplaced";
                EXPECT_NEAR(p.a, iv(y), 1e-6f) << "fxUV0 must stay undisplaced";
            }
        }
    }
}

// A spring field that rises steeply along u around each pixel's position
// shows whether the nine taps sit where the spiral puts them and are weighted
// 2 for the centre and 1 for the others.
TEST_F(WrapperGpuTest, LowPassAveragesTheNineSpiralTaps) {
    // Target 2 x 1: pixel centres at u = 0.25 and 0.75, v = 0.5; the taps
    // reach 0.04 x (height / width) = 0.02 along u. Around each centre the
    // field is linear with slope 0.3, which linear filtering reproduces.
    constexpr int kTexels = 64;
    constexpr float kSlope = 0.3f;
    auto ramp = [&](double u) { return 0.0125 + kSlope * (u - (u < 0.5 ? 0.25 : 0.75)); };
    std::vector<Rgba> texels;
    for (int i = 0; i < kTexels; ++i) {
        texels.push_back({0, 0, static_cast<float>(ramp((i + 0.5) / kTexels)), 0});
    }
    TestTexture phys(kTexels, 1, texels);
    program_->bindTexture("physField", 1, phys);
    program_->setFloat("Inertia", 1.0f);
    program_->setFloat("fxInertiaPre", 0.0f);
    program_->setFloat("Motion_Mode", 0.0f);
    program_->setVec2("maxUV", 1.0f, 1.0f);
    const std::vector<Rgba> pixels = program_->render(2, 1);

    for (int x = 0; x < 2; ++x) {
        const double u0 = (x + 0.5) / 2.0;
        double sum = 0.0;
        for (int k = 0; k <= 8; ++k) {
            const double a = 2.39996 * k;
            const double r = k == 0 ? 0.0 : 0.04 * std::sqrt(k / 8.0);
            const double w = k == 0 ? 2.0 : 1.0;
            sum += w * ramp(u0 + std::cos(a) * r * 1.0 / 2.0);
        }
        const double shift = sum / 10.0;  // between 0.005 and 0.02: used whole
        // Float texture filtering and the float sum round at about 1e-8 of
        // these magnitudes; equal weights would move the result by 3e-5.
        EXPECT_NEAR(pixels[x].r, u0 - shift, 1e-6) << "pixel " << x;
        EXPECT_NEAR(pixels[x].g, 0.5, 1e-6) << "pixel " << x;
    }
}

struct RevealCase {
    const char* name;
    float motionMode;
    float motion;
    Rgba reveal[4];         // r of revealField across u, 4 texels
    float effectWeight;     // expected share of the effect's colour
};

constexpr Rgba kStill{0, 0, 0, 1};
constexpr Rgba kMoving{1, 0, 0, 1};
constexpr Rgba kHalf{0.26f, 0, 0, 1};  // smoothstep(0.02, 0.5, 0.26) = 0.5

TEST_F(WrapperGpuTest, MotionRevealBlendsTowardsTheInput) {
    const RevealCase cases[] = {
        {"no motion mode", 0.0f, 1.0f, {kStill, kStill, kStill, kStill}, 1.0f},
        {"still pixel shows the input", 1.0f, 1.0f, {kStill, kStill, kStill, kStill}, 0.0f},
        {"moving pixel shows the effect", 1.0f, 1.0f, {kMoving, kMoving, kMoving, kMoving}, 1.0f},
        {"half-way reveal", 1.0f, 1.0f, {kHalf, kHalf, kHalf, kHalf}, 0.5f},
        {"Motion 0.5 keeps half the effect", 1.0f, 0.5f, {kStill, kStill, kStill, kStill}, 0.5f},
        {"Motion at 0.001 is off", 1.0f, 0.001f, {kStill, kStill, kStill, kStill}, 1.0f},
        // The history covers the whole input texture: with maxUV.x 0.5 every
        // pixel samples the still left half; picture uv would reach the right.
        {"sampled in input-texture space", 1.0f, 1.0f, {kStill, kStill, kMoving, kMoving}, 0.0f},
    };
    const Rgba input{0.1f, 0.2f, 0.3f, 0.6f};
    TestTexture inputTexture(input);
    program_->bindTexture("inputTexture", 0, inputTexture);
    program_->setFloat("Inertia", 0.0f);
    for (const RevealCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestTexture reveal(4, 1, {c.reveal[0], c.reveal[1], c.reveal[2], c.reveal[3]});
        program_->bindTexture("revealField", 3, reveal);
        program_->setFloat("Motion_Mode", c.motionMode);
        program_->setFloat("Motion", c.motion);
        const std::vector<Rgba> pixels = program_->render(kSize, kSize);
        const float k = c.effectWeight;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const Rgba& p = pixels[y * kSize + x];
                EXPECT_NEAR(p.r, input.r + (iu(x) - input.r) * k, 1e-6f);
                EXPECT_NEAR(p.g, input.g + (iv(y) - input.g) * k, 1e-6f);
                EXPECT_NEAR(p.b, input.b + (iu(x) - input.b) * k, 1e-6f);
                EXPECT_NEAR(p.a, input.a + (iv(y) - input.a) * k, 1e-6f);
            }
        }
    }
}

}  // namespace
}  // namespace orin::testing
