// The picture pinned byte for byte: a few short renders of the module through
// the headless host, compared with the frames in renders/. The fixtures hold
// the host framebuffer's bytes exactly as read back (premultiplied RGBA,
// written into the PNG without conversion), so any change to what the effect
// draws, however small, shows here. A change that is meant to alter the
// picture renews them:
//
//   export FX_DEMO_CLOCK=1 ORIN_WRITE_RENDER_FIXTURES=tests/plugin/renders
//   build/tests/plugin/render_fixture_tests
//
// Runs with FX_DEMO_CLOCK set so that every frame is a pure function of its
// inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/PngIO.h"
#include "plugin/PluginFixture.h"

namespace orin::test {
namespace {

constexpr std::uint32_t kWidth = 192;
constexpr std::uint32_t kHeight = 108;

struct FixtureCase {
    const char* name;  // also the file name, renders/<name>.png
    std::vector<std::pair<std::string, std::string>> parameters;
    host::DemoKind demo;
    int frames;
    std::uint32_t padding;  // input texels of padding right and top
    double pace = 1.0;      // how fast the performer moves, times its usual pace
};

// Between them the cases run every pass the frame has: both stabilisations,
// the reveal history, all mask modes, reduced scales with the blit, the
// debris layer, and the first frames after allocation.
const std::vector<FixtureCase>& fixtureCases() {
    static const std::vector<FixtureCase> cases = {
        {"default", {}, host::DemoKind::Alpha, 4, 0},
        {"first_frame", {{"Palette", "Pink"}}, host::DemoKind::Alpha, 1, 0},
        {"luma_key_half_scale",
         {{"Mask_Source", "Luma Key"}, {"Render_Scale", "50%"}, {"Palette", "Gold"}, {"Body_Tint", "0.9"}},
         host::DemoKind::Luma, 4, 0},
        {"motion_reveal_padded",
         {{"Motion_Mode", "Motion"}, {"Edge_Smooth", "0.5"}, {"Motion_Sens", "1"}},
         host::DemoKind::Alpha, 6, 5},
        {"full_frame_unsmoothed",
         {{"Scope", "Full Frame"}, {"Edge_Smooth", "0"}, {"Inertia", "0"}, {"Palette", "Cyan"}},
         host::DemoKind::Luma, 3, 0},
        {"reveal_three_quarters",
         {{"Motion_Mode", "Motion"}, {"Render_Scale", "75%"}, {"Motion", "0.6"}, {"Density", "1"}},
         host::DemoKind::Alpha, 5, 3},
        // A performer dancing fast enough to shed pieces, at reduced scale.
        {"debris_solid_half_scale", {{"Material", "Solid"}, {"Debris", "1"}, {"Render_Scale", "50%"}},
         host::DemoKind::Alpha, 10, 0, 4.0},
        {"debris_sparks", {{"Material", "Sparks"}, {"Debris", "1"}}, host::DemoKind::Alpha, 10, 0, 4.0},
    };
    return cases;
}

class RenderFixtureTest : public PluginFixture, public ::testing::WithParamInterface<FixtureCase> {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run with FX_DEMO_CLOCK set";
        PluginFixture::SetUp();
        open(petalfallModulePath());
    }

    // The last of `frames` frames at 60 fps, the demo moving underneath.
    host::Image render(const FixtureCase& c) {
        auto instance = pluginHost->instantiate(kWidth, kHeight);
        for (const auto& [name, text] : c.parameters) instance->setParameterFromText(name, text);
        host::RenderTarget target(kWidth, kHeight);
        for (int frame = 0; frame < c.frames; ++frame) {
            const double t = 2.0 + frame / 60.0;
            host::InputTexture input = host::InputTexture::fromImage(
                host::makeDemoFrame(kWidth, kHeight, 2.0 + c.pace * frame / 60.0, c.demo), c.padding, c.padding);
            instance->setTime(t);
            instance->setBeatInfo(120.0f, float(std::fmod(t * 0.5, 1.0)));
            expectCleanFrame(instance->process(input, target));
        }
        return target.readImage();
    }
};

TEST_P(RenderFixtureTest, MatchesTheRecordedFrameByteForByte) {
    const FixtureCase& c = GetParam();
    host::Image rendered = render(c);
    rendered.premultiplied = false;  // store the bytes as they are
    const std::string file = std::string(c.name) + ".png";

    if (const char* folder = std::getenv("ORIN_WRITE_RENDER_FIXTURES")) {
        host::writePng(std::string(folder) + "/" + file, rendered);
        GTEST_SKIP() << "wrote " << file;
    }

    const host::Image recorded = host::readPng(std::string(ORIN_RENDER_FIXTURES) + "/" + file);
    ASSERT_EQ(recorded.width, rendered.width);
    ASSERT_EQ(recorded.height, rendered.height);
    int differing = 0, largest = 0;
    std::string first;
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            for (int ch = 0; ch < 4; ++ch) {
                const int difference = std::abs(int(rendered.at(x, y)[ch]) - int(recorded.at(x, y)[ch]));
                if (!difference) continue;
                if (differing++ == 0)
                    first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + "rgba"[ch];
                largest = std::max(largest, difference);
            }
        }
    }
    EXPECT_EQ(differing, 0) << c.name << ": " << differing << " bytes differ, by up to " << largest << "; " << first;
}

INSTANTIATE_TEST_SUITE_P(Renders, RenderFixtureTest, ::testing::ValuesIn(fixtureCases()),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orin::test
