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

#include "host/PngIO.h"
#include "host/TempFolder.h"
#include "plugin/PluginFixture.h"

namespace orin::test {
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
    host::DemoKind demo;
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
    using host::DemoKind;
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

// How far a rendered frame is from its recording, channel by channel.
struct PictureDifference {
    std::size_t channels = 0;
    std::size_t differing = 0;     // by anything
    std::size_t beyondOne = 0;     // by more than 1/255
    int largest = 0;
    std::string first;             // where the first difference is
};

PictureDifference comparePictures(const host::Image& rendered, const host::Image& recorded) {
    PictureDifference d;
    for (std::uint32_t y = 0; y < rendered.height; ++y) {
        for (std::uint32_t x = 0; x < rendered.width; ++x) {
            for (int ch = 0; ch < 4; ++ch) {
                ++d.channels;
                const int difference = std::abs(int(rendered.at(x, y)[ch]) - int(recorded.at(x, y)[ch]));
                if (!difference) continue;
                if (d.differing++ == 0)
                    d.first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + "rgba"[ch];
                if (difference > 1) ++d.beyondOne;
                d.largest = std::max(d.largest, difference);
            }
        }
    }
    return d;
}

// The tolerance rule: nothing beyond 2/255, and at most 0.1 % of the
// channels beyond 1/255.
constexpr int kLargestAllowed = 2;
bool withinTolerance(const PictureDifference& d) {
    return d.largest <= kLargestAllowed && d.beyondOne * 1000 <= d.channels;
}

std::string describe(const PictureDifference& d) {
    return std::to_string(d.differing) + " of " + std::to_string(d.channels) + " channels differ, " +
           std::to_string(d.beyondOne) + " by more than 1, by up to " + std::to_string(d.largest) + "; " + d.first;
}

TEST(ToleranceRule, AllowsRoundingStepsOnly) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, int>> changes;  // channel index, amount
        bool within;
    };
    // 100 x 100 pixels: 40,000 channels, so 40 may move by 2.
    std::vector<std::pair<std::size_t, int>> forty, fortyOne, manyOnes;
    for (std::size_t i = 0; i < 41; ++i) (i < 40 ? forty : fortyOne).push_back({i * 97, 2});
    fortyOne.insert(fortyOne.end(), forty.begin(), forty.end());
    for (std::size_t i = 0; i < 20000; ++i) manyOnes.push_back({i * 2, 1});
    const Case cases[] = {
        {"identical", {}, true},
        {"any number of channels by one", manyOnes, true},
        {"0.1 % of the channels by two", forty, true},
        {"one channel more", fortyOne, false},
        {"a single channel by three", {{123, 3}}, false},
        {"downwards counts too", {{5, -3}}, false},
    };
    for (const Case& c : cases) {
        host::Image recorded(100, 100), rendered(100, 100);
        std::fill(recorded.pixels.begin(), recorded.pixels.end(), std::uint8_t(100));
        rendered.pixels = recorded.pixels;
        for (const auto& [channel, amount] : c.changes) rendered.pixels[channel] = std::uint8_t(100 + amount);
        EXPECT_EQ(withinTolerance(comparePictures(rendered, recorded)), c.within) << c.what;
    }
}

// The difference as a picture, opaque: where the frames agree, the
// recording in dim grey for orientation; where they differ, red, brighter
// the larger the largest channel difference (from 1/255 on, plainly seen).
host::Image differencePicture(const host::Image& rendered, const host::Image& recorded) {
    host::Image picture(rendered.width, rendered.height);
    for (std::uint32_t y = 0; y < rendered.height; ++y) {
        for (std::uint32_t x = 0; x < rendered.width; ++x) {
            const std::uint8_t* a = rendered.at(x, y);
            const std::uint8_t* b = recorded.at(x, y);
            int largest = 0;
            for (int ch = 0; ch < 4; ++ch) largest = std::max(largest, std::abs(int(a[ch]) - int(b[ch])));
            std::uint8_t* out = picture.at(x, y);
            if (largest) {
                out[0] = std::uint8_t(std::min(255, 128 + 16 * largest));
                out[1] = out[2] = 0;
            } else {
                out[0] = out[1] = out[2] = std::uint8_t((b[0] + b[1] + b[2]) / 12);
            }
            out[3] = 255;
        }
    }
    return picture;
}

// Where failed frames are kept: ORIN_RENDER_FAILURES, else the build tree.
std::string failedRenderFolder() {
    const char* folder = std::getenv("ORIN_RENDER_FAILURES");
    return folder && *folder ? folder : ORIN_RENDER_FAILURES_DEFAULT;
}

// Writes <folder>/<name>.actual.png and, when the sizes match,
// <name>.diff.png; returns the lines of the failure message that name them
// (or say why they could not be written).
std::string keepFailedRender(const std::string& folder, const std::string& name, const host::Image& rendered,
                             const host::Image& recorded) {
    const std::string base = (std::filesystem::path(folder) / name).string();
    try {
        std::filesystem::create_directories(folder);
        std::string lines = "\n  rendered frame: " + base + ".actual.png";
        host::writePng(base + ".actual.png", rendered);
        if (rendered.width == recorded.width && rendered.height == recorded.height) {
            host::writePng(base + ".diff.png", differencePicture(rendered, recorded));
            lines += "\n  difference: " + base + ".diff.png";
        }
        return lines;
    } catch (const std::exception& error) {
        return "\n  could not keep the rendered frame in " + folder + ": " + error.what();
    }
}

TEST(FailedRender, KeepsTheFrameAndItsDifferenceAndNamesThem) {
    host::testing::TempFolder scratch;
    host::Image recorded(4, 3);
    std::fill(recorded.pixels.begin(), recorded.pixels.end(), std::uint8_t(80));
    host::Image rendered = recorded;
    rendered.at(2, 1)[1] = 83;
    const std::string folder = scratch / "not/yet/there";
    const std::string message = keepFailedRender(folder, "tiny", rendered, recorded);

    const std::string actual = folder + "/tiny.actual.png", diff = folder + "/tiny.diff.png";
    EXPECT_NE(message.find(actual), std::string::npos) << message;
    EXPECT_NE(message.find(diff), std::string::npos) << message;
    EXPECT_EQ(host::readPng(actual).pixels, rendered.pixels) << "the rendered bytes as they are";
    const host::Image difference = host::readPng(diff);
    const std::uint8_t agree[4] = {20, 20, 20, 255}, differ[4] = {176, 0, 0, 255};
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            const std::uint8_t* expected = x == 2 && y == 1 ? differ : agree;
            EXPECT_TRUE(std::equal(expected, expected + 4, difference.at(x, y))) << "pixel " << x << ", " << y;
        }
    }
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
        auto instance = pluginHost->instantiate(c.width, c.height);
        for (const auto& [name, text] : c.parameters) instance->setParameterFromText(name, text);
        host::RenderTarget target(c.width, c.height);
        for (int frame = 0; frame < c.frames; ++frame) {
            const double t = c.startTime + frame / 60.0;
            host::InputTexture input = host::InputTexture::fromImage(
                host::makeDemoFrame(c.width, c.height, 2.0 + c.pace * frame / 60.0, c.demo), c.padding, c.padding);
            instance->setTime(t);
            instance->setBeatInfo(120.0f, float(std::fmod(t * 0.5, 1.0)));
            expectCleanFrame(instance->process(input, target));
        }
        return target.readImage();
    }
};

TEST_P(RenderFixtureTest, MatchesTheRecordedFrame) {
    const FixtureCase& c = GetParam();
    host::Image rendered = render(c);
    rendered.premultiplied = false;  // store the bytes as they are
    const std::string file = std::string(c.name) + ".png";

    if (const char* folder = std::getenv("ORIN_WRITE_RENDER_FIXTURES")) {
        host::writePng(std::string(folder) + "/" + file, rendered);
        GTEST_SKIP() << "wrote " << file;
    }

    const host::Image recorded = host::readPng(std::string(ORIN_RENDER_FIXTURES) + "/" + file);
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
}  // namespace orin::test
