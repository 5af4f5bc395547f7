// The picture pinned against recorded frames: short renders of the module
// through the headless host, compared with the frames in renders/. The
// fixtures hold the host framebuffer's bytes exactly as read back
// (premultiplied RGBA, written into the PNG without conversion).
//
// Every case is held to the tolerance rule: no channel more than 2/255 away
// from the recording, and at most 0.1 % of the channels more than 1/255. A
// rewrite of a formula into a cheaper but equal one moves a few channels by
// a rounding step; a moved flower, a changed term or a lost piece moves many
// channels by far more. Cases marked Exact must still match byte for byte:
// what they cover has not changed since they were recorded.
//
// The recordings are the reference for every later version of the code, so
// they are renewed only when the picture is meant to change:
//
//   export FX_DEMO_CLOCK=1 ORIN_WRITE_RENDER_FIXTURES=tests/plugin/renders
//   build/tests/plugin/render_fixture_tests
//
// A frame that fails its comparison is kept for looking at: the rendered
// bytes as <name>.actual.png and a difference picture as <name>.diff.png, in
// the folder named by ORIN_RENDER_FAILURES, else in the build tree
// (tests/plugin/render-failures/<test program>/). The failure message names
// both files.
//
// Runs with FX_DEMO_CLOCK set so that every frame is a pure function of its
// inputs, "time" following the host time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/TempFolder.h"
#include "media/PngIO.h"
#include "PluginFixture.h"
#include "RenderComparison.h"

namespace orin::testing {
namespace {

// How a rendered frame may differ from its recording.
enum class Match {
    Exact,      // byte for byte
    Tolerance,  // within the tolerance rule
};

// The flowers' petal angles are worked out by algebra on the vectors since
// these frames were recorded (see petalfall.glsl): the same picture to within
// a rounding step in a few channels, no longer byte for byte where a flower
// shows. Frames with no flower on them still match exactly.
constexpr Match kExact = Match::Exact;
constexpr Match kFlowersRewritten = Match::Tolerance;

struct FixtureCase {
    const char* name;  // also the file name, renders/<name>.png
    std::vector<std::pair<std::string, std::string>> parameters;
    media::DemoKind demo;
    int frames;
    Match match;
    std::uint32_t padding = 0;  // input texels of padding right and top
    double pace = 1.0;          // how fast the performer moves, times its usual pace
    std::uint32_t width = 192;
    std::uint32_t height = 108;
    double startTime = 2.0;     // host time of the first frame, seconds
};

void PrintTo(const FixtureCase& c, std::ostream* out) { *out << c.name; }

// Between them the cases run every pass the frame has: both stabilisations,
// the reveal history, all mask modes, reduced scales with the blit, the
// debris layer with every material, and the first frames after allocation;
// the flowers at the ends of every parameter's range, in every palette, at
// several sizes and aspect ratios, and at host times from seconds to the
// clock's wrap at 4096 s.
const std::vector<FixtureCase>& fixtureCases() {
    using media::DemoKind;
    const Match tol = kFlowersRewritten;
    static const std::vector<FixtureCase> cases = {
        {"default", {}, DemoKind::Alpha, 4, tol},
        {"first_frame", {{"Palette", "Pink"}}, DemoKind::Alpha, 1, tol},
        {"luma_key_half_scale",
         {{"Mask_Source", "Luma Key"}, {"Render_Scale", "50%"}, {"Palette", "Gold"}, {"Body_Tint", "0.9"}},
         DemoKind::Luma, 4, kExact},
        {"motion_reveal_padded",
         {{"Motion_Mode", "Motion"}, {"Edge_Smooth", "0.5"}, {"Motion_Sens", "1"}},
         DemoKind::Alpha, 6, kExact, 5},
        {"full_frame_unsmoothed",
         {{"Scope", "Full Frame"}, {"Edge_Smooth", "0"}, {"Inertia", "0"}, {"Palette", "Cyan"}},
         DemoKind::Luma, 3, tol},
        {"reveal_three_quarters",
         {{"Motion_Mode", "Motion"}, {"Render_Scale", "75%"}, {"Motion", "0.6"}, {"Density", "1"}},
         DemoKind::Alpha, 5, kExact, 3},
        // A performer dancing fast enough to shed pieces, at reduced scale.
        {"debris_solid_half_scale", {{"Material", "Solid"}, {"Debris", "1"}, {"Render_Scale", "50%"}},
         DemoKind::Alpha, 10, kExact, 0, 4.0},
        {"debris_sparks", {{"Material", "Sparks"}, {"Debris", "1"}}, DemoKind::Alpha, 10, tol, 0, 4.0},

        // Flowers at the ends of their ranges.
        {"large_dense_still_fast_spin",
         {{"Palette", "Gold"}, {"Size", "0.2"}, {"Density", "1"}, {"Drift", "0"}, {"Spin", "2"}},
         DemoKind::Alpha, 3, tol, 0, 1.0, 320, 180, 37.3},
        {"small_fast_unspun",
         {{"Palette", "Pink"}, {"Size", "0.02"}, {"Density", "0.58"}, {"Drift", "2"}, {"Spin", "0"}},
         DemoKind::Alpha, 3, tol, 0, 1.0, 256, 144, 1000.7},
        {"portrait_relief_half_mix",
         {{"Palette", "Cyan"}, {"Volume_3D", "1"}, {"Glow", "1"}, {"Body_Tint", "1"}, {"Mix", "0.5"},
          {"Size", "0.14"}, {"Density", "0.8"}},
         DemoKind::Alpha, 3, tol, 0, 1.0, 180, 320, 123.4},
        // Across the clock's wrap at 4096 s.
        {"square_clock_wrap", {{"Density", "0.8"}, {"Size", "0.12"}, {"Spin", "1.3"}, {"Drift", "1.4"}},
         DemoKind::Alpha, 4, tol, 0, 1.0, 240, 240, 4095.97},
        {"full_frame_untinted_odd_size",
         {{"Scope", "Full Frame"}, {"Body_Tint", "0"}, {"Glow", "0.2"}, {"Density", "0.3"}, {"Palette", "Cyan"},
          {"Size", "0.05"}},
         DemoKind::Luma, 3, kExact, 0, 1.0, 201, 113, 7.7},
        {"luma_key_quarter_mix_relief",
         {{"Mask_Source", "Luma Key"}, {"Mix", "0.25"}, {"Volume_3D", "0.4"}, {"Palette", "Pink"}, {"Size", "0.15"},
          {"Density", "0.7"}, {"Spin", "0.9"}},
         DemoKind::Luma, 3, tol, 0, 1.0, 320, 180, 55.0},
        {"density_zero", {{"Density", "0"}, {"Glow", "0.9"}}, DemoKind::Alpha, 2, kExact, 0, 1.0, 160, 90, 300.0},

        // Every other debris material, each at its own size and time.
        {"debris_fragment", {{"Material", "Fragment"}, {"Debris", "1"}}, DemoKind::Alpha, 10, kExact, 0, 4.0, 160, 90,
         11.0},
        {"debris_leaf_auto_three_quarters", {{"Material", "Auto"}, {"Debris", "1"}, {"Render_Scale", "75%"}},
         DemoKind::Alpha, 10, tol, 0, 4.0, 256, 144, 21.0},
        {"debris_water", {{"Material", "Water"}, {"Debris", "1"}, {"Palette", "Cyan"}}, DemoKind::Alpha, 10, tol, 0,
         4.0, 192, 108, 31.0},
        {"debris_viscous", {{"Material", "Viscous"}, {"Debris", "0.7"}}, DemoKind::Alpha, 10, tol, 0, 4.0, 160, 90,
         41.0},
        {"debris_gas_fire", {{"Material", "Gas Fire"}, {"Debris", "1"}, {"Palette", "Gold"}}, DemoKind::Alpha, 10, tol,
         0, 4.0, 200, 150, 51.0},
        {"debris_light", {{"Material", "Light"}, {"Debris", "1"}}, DemoKind::Alpha, 10, tol, 0, 4.0, 160, 90, 61.0},
        {"debris_sand_dust", {{"Material", "Sand Dust"}, {"Debris", "1"}}, DemoKind::Alpha, 10, tol, 0, 4.0, 192, 108,
         71.0},
        {"debris_digital", {{"Material", "Digital"}, {"Debris", "1"}, {"Palette", "Pink"}}, DemoKind::Alpha, 10, tol,
         0, 4.0, 160, 90, 81.0},
    };
    return cases;
}

// Where failed frames are kept: ORIN_RENDER_FAILURES, else the build tree.
std::string failedRenderFolder() {
    const char* folder = std::getenv("ORIN_RENDER_FAILURES");
    return folder && *folder ? folder : ORIN_RENDER_FAILURES_DEFAULT;
}

class RenderFixtureTest : public PluginFixture, public ::testing::WithParamInterface<FixtureCase> {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run with FX_DEMO_CLOCK set";
        PluginFixture::SetUp();
        open(petalfallModulePath());
    }

    // The last of `frames` frames at 60 fps, the demo moving underneath.
    media::Image render(const FixtureCase& c) {
        auto instance = pluginHost->instantiate(c.width, c.height);
        for (const auto& [name, text] : c.parameters) instance->setParameterFromText(name, text);
        host::HostFramebuffer target(c.width, c.height);
        for (int frame = 0; frame < c.frames; ++frame) {
            const double t = c.startTime + frame / 60.0;
            host::InputTexture input = host::InputTexture::fromImage(
                media::makeDemoFrame(c.width, c.height, 2.0 + c.pace * frame / 60.0, c.demo), c.padding, c.padding);
            instance->setTime(t);
            instance->setBeatInfo(120.0f, float(std::fmod(t * 0.5, 1.0)));
            expectCleanFrame(instance->process(input, target));
        }
        return target.readImage();
    }
};

TEST_P(RenderFixtureTest, MatchesTheRecordedFrame) {
    const FixtureCase& c = GetParam();
    media::Image rendered = render(c);
    rendered.premultiplied = false;  // store the bytes as they are
    const std::string file = std::string(c.name) + ".png";

    if (const char* folder = std::getenv("ORIN_WRITE_RENDER_FIXTURES")) {
        media::writePng(std::string(folder) + "/" + file, rendered);
        GTEST_SKIP() << "wrote " << file;
    }

    const media::Image recorded = media::readPng(std::string(ORIN_RENDER_FIXTURES) + "/" + file);
    auto keep = [&] { return keepFailedRender(failedRenderFolder(), c.name, rendered, recorded); };
    if (recorded.width != rendered.width || recorded.height != rendered.height) {
        FAIL() << c.name << ": rendered " << rendered.width << "x" << rendered.height << ", recorded "
               << recorded.width << "x" << recorded.height << keep();
    }
    const PictureDifference d = comparePictures(rendered, recorded);
    const bool exactEnough = c.match != Match::Exact || d.differing == 0;
    const std::string kept = withinTolerance(d) && exactEnough ? std::string() : keep();
    EXPECT_TRUE(withinTolerance(d)) << c.name << ": " << describe(d) << kept;
    EXPECT_TRUE(exactEnough) << c.name << " (byte for byte): " << describe(d) << kept;
}

INSTANTIATE_TEST_SUITE_P(Renders, RenderFixtureTest, ::testing::ValuesIn(fixtureCases()),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orin::testing
