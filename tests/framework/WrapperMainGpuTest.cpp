// The wrapper main on a real context: the inertia displacement of fxUV and
// the motion reveal. The test effect writes (fxUV, fxUV0) as its colour.
#include <gtest/gtest.h>

#include <memory>

#include "GlTestContext.h"
#include "ShaderTestProgram.h"

namespace orin::test {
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
        ASSERT_NE(GlTestContext::acquire(), nullptr) << GlTestContext::error();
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

struct RevealCase {
    const char* name;
    float motionMode;
    float motion;
    float reveal;           // r of revealField
    float effectWeight;     // expected share of the effect's colour
};

TEST_F(WrapperGpuTest, MotionRevealBlendsTowardsTheInput) {
    const RevealCase cases[] = {
        {"no motion mode", 0.0f, 1.0f, 0.0f, 1.0f},
        {"still pixel shows the input", 1.0f, 1.0f, 0.0f, 0.0f},
        {"moving pixel shows the effect", 1.0f, 1.0f, 1.0f, 1.0f},
        {"half-way reveal", 1.0f, 1.0f, 0.26f, 0.5f},  // smoothstep(0.02, 0.5, 0.26)
        {"Motion 0.5 keeps half the effect", 1.0f, 0.5f, 0.0f, 0.5f},
        {"Motion at 0.001 is off", 1.0f, 0.001f, 0.0f, 1.0f},
    };
    const Rgba input{0.1f, 0.2f, 0.3f, 0.6f};
    TestTexture inputTexture(input);
    program_->bindTexture("inputTexture", 0, inputTexture);
    program_->setFloat("Inertia", 0.0f);
    for (const RevealCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestTexture reveal(Rgba{c.reveal, 0, 0, 1});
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
}  // namespace orin::test
