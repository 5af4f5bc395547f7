// The inertia low-pass on its own: from a known spring-displacement field it
// writes the nine-tap golden-angle spiral average the main pass's wrapper
// takes per pixel at smaller outputs (centre weighted 2, out to 0.04 of the
// height, round on screen through the output's aspect), and it runs only
// for big outputs with "Inertia" above 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/GLPixels.h"
#include "ffgl/ScreenQuad.h"
#include "pipeline/InertiaStage.h"
#include "pipeline/PassRunner.h"

namespace orin::testing {
namespace {

constexpr int kFieldWidth = 480;
constexpr int kFieldHeight = 270;

// A smooth displacement field in ba, different along u and v.
float displacementU(double u, double v) { return float(0.05 * std::sin(7.0 * u + 1.0) * std::cos(2.0 * v)); }
float displacementV(double u, double v) { return float(0.03 * std::cos(5.0 * v) + 0.01 * u); }

void upload(const ffgl::RenderTarget& target) {
    std::vector<float> texels;
    for (int y = 0; y < kFieldHeight; ++y)
        for (int x = 0; x < kFieldWidth; ++x) {
            const double u = (x + 0.5) / kFieldWidth, v = (y + 0.5) / kFieldHeight;
            texels.insert(texels.end(), {0.3f, -0.2f, displacementU(u, v), displacementV(u, v)});
        }
    glBindTexture(GL_TEXTURE_2D, target.texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFieldWidth, kFieldHeight, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Bilinear filtering with clamp-to-edge of the stored (half-float) texels.
std::array<double, 2> sampleBilinear(const Pixels<float>& field, double u, double v) {
    const double x = u * field.width - 0.5, y = v * field.height - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int xx, int yy, int channel) {
        return double(field.at(std::clamp(xx, 0, field.width - 1), std::clamp(yy, 0, field.height - 1))[channel]);
    };
    std::array<double, 2> out{};
    for (int c = 0; c < 2; ++c)
        out[c] = (1 - fy) * ((1 - fx) * at(x0, y0, 2 + c) + fx * at(x0 + 1, y0, 2 + c)) +
                 fy * ((1 - fx) * at(x0, y0 + 1, 2 + c) + fx * at(x0 + 1, y0 + 1, 2 + c));
    return out;
}

// The nine taps at (u, v) for an output of aspect height / width.
std::array<double, 2> lowPass(const Pixels<float>& field, double u, double v, double aspYX) {
    std::array<double, 2> sum{};
    double weights = 0.0;
    for (int k = 0; k <= 8; ++k) {
        const double a = 2.39996 * k, r = k == 0 ? 0.0 : 0.04 * std::sqrt(k / 8.0), w = k == 0 ? 2.0 : 1.0;
        const double su = std::clamp(u + std::cos(a) * r * aspYX, 0.0, 1.0);
        const double sv = std::clamp(v + std::sin(a) * r, 0.0, 1.0);
        const std::array<double, 2> tap = sampleBilinear(field, su, sv);
        sum[0] += w * tap[0];
        sum[1] += w * tap[1];
        weights += w;
    }
    return {sum[0] / weights, sum[1] / weights};
}

class InertiaStageGpuTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        ASSERT_TRUE(quad_.create());
        ASSERT_TRUE(stage_.init());
        ASSERT_TRUE(stage_.allocate(kFieldWidth, kFieldHeight));
        ASSERT_TRUE(physics_.create(kFieldWidth, kFieldHeight, GL_RGBA16F));
        upload(physics_);
    }
    void TearDown() override {
        stage_.release();
        physics_.release();
        quad_.release();
        GLTest::TearDown();
    }

    // One frame's run at an output of `width` x `height`.
    void run(int width, int height, bool bigOutput, float inertia) {
        Frame frame;
        frame.hostViewport = Viewport{0, 0, width, height};
        frame.bigOutput = bigOutput;
        frame.parameters.inertia = inertia;
        PassRunner passes(quad_, false);
        stage_.run(frame, physics_, passes);
    }

    ffgl::ScreenQuad quad_;
    InertiaStage stage_;
    ffgl::RenderTarget physics_;
};

TEST_F(InertiaStageGpuTest, WritesTheNineTapSpiralAverage) {
    const Pixels<float> field = readFloats(physics_);
    struct Output {
        int width, height;
    };
    for (const Output& output : {Output{2560, 1600}, Output{1600, 2560}}) {
        SCOPED_TRACE(std::to_string(output.width) + " x " + std::to_string(output.height));
        run(output.width, output.height, true, 1.0f);
        const double aspYX = double(output.height) / output.width;
        const Pixels<float> low = readFloats(stage_.inertiaField());
        // Filtering weights and the half-float store round at about 1e-4 of
        // the field's 0.05; a radius or aspect off by 10 % moves it by 1e-3.
        EXPECT_EQ(mismatches(
                      low,
                      [&](int x, int y) {
                          const std::array<double, 2> d = lowPass(field, (x + 0.5) / kFieldWidth, (y + 0.5) / kFieldHeight, aspYX);
                          return RgbaF{float(d[0]), float(d[1]), 0.0f, 1.0f};
                      },
                      1e-4),
                  std::vector<std::string>{});
    }
}

TEST_F(InertiaStageGpuTest, RunsOnlyForBigOutputsWithInertia) {
    struct Case {
        const char* what;
        bool bigOutput;
        float inertia;
        bool runs;
    };
    const Case cases[] = {
        {"big output, Inertia 1", true, 1.0f, true},
        {"big output, Inertia 0", true, 0.0f, false},
        {"small output, Inertia 2", false, 2.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(stage_.allocate(kFieldWidth, kFieldHeight));  // cleared again
        run(2560, 1600, c.bigOutput, c.inertia);
        const Pixels<float> low = readFloats(stage_.inertiaField());
        const bool written = low.at(kFieldWidth / 2, kFieldHeight / 2)[3] == 1.0f;
        EXPECT_EQ(written, c.runs);
    }
}

}  // namespace
}  // namespace orin::testing
