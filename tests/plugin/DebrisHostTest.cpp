// The debris layer through the host boundary: every material renders on a
// moving performer with the host's GL state as it was after every call and
// nothing left behind after release; with "Material" "None" or "Debris" 0
// the frame is composed exactly as without the layer; into a host viewport
// with an origin the frame lands there, exactly as at the origin. Runs with
// FX_DEMO_CLOCK set so that every frame is a pure function of its inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "PluginFixture.h"

namespace orin::testing {
namespace {

constexpr std::uint32_t kWidth = 128;
constexpr std::uint32_t kHeight = 72;

class DebrisHostTest : public PluginFixture {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run with FX_DEMO_CLOCK set";
        PluginFixture::SetUp();
        open(petalfallModulePath());
    }

    // The last of `frames` frames of the demo performer dancing at four
    // times its usual pace, so its limbs move fast enough to shed pieces.
    media::Image render(const std::vector<std::pair<std::string, std::string>>& parameters, int frames) {
        host::HostFramebuffer target(kWidth, kHeight);
        renderInto(target, ffgl::FFGLViewportStruct{0, 0, kWidth, kHeight}, parameters, frames);
        return target.readImage();
    }

    // The same frames into `viewport` (kWidth x kHeight) of a target that
    // may be larger.
    void renderInto(host::HostFramebuffer& target, const ffgl::FFGLViewportStruct& viewport,
                    const std::vector<std::pair<std::string, std::string>>& parameters, int frames) {
        auto instance = pluginHost->instantiate(kWidth, kHeight);
        for (const auto& [name, text] : parameters) instance->setParameterFromText(name, text);
        for (int frame = 0; frame < frames; ++frame) {
            const double t = 3.0 + frame / 60.0;
            host::InputTexture input = host::InputTexture::fromImage(
                media::makeDemoFrame(kWidth, kHeight, 3.0 + 4.0 * frame / 60.0, media::DemoKind::Alpha));
            instance->setTime(t);
            instance->setBeatInfo(120.0f, float(std::fmod(t * 0.5, 1.0)));
            expectCleanFrame(instance->process({&input}, target, viewport));
        }
    }
};

int differingBytes(const media::Image& a, const media::Image& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
    return count;
}

TEST_F(DebrisHostTest, WithoutMaterialOrDebrisTheFrameIsAsWithoutTheLayer) {
    const media::Image none = render({{"Material", "None"}, {"Debris", "1"}}, 4);
    const media::Image noDebris = render({{"Material", "Sparks"}, {"Debris", "0"}}, 4);
    EXPECT_EQ(differingBytes(none, noDebris), 0);
}

TEST_F(DebrisHostTest, EveryMaterialShedsPiecesCleanlyAndLeavesNothing) {
    constexpr int kFrames = 7;
    const media::Image without = render({{"Material", "None"}}, kFrames);
    const host::GLObjectCensus before = host::GLObjectCensus::take();
    for (const char* material : {"Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
                                 "Sparks", "Sand Dust", "Digital"}) {
        SCOPED_TRACE(material);
        const media::Image with = render({{"Material", material}, {"Debris", "1"}}, kFrames);
        int invalid = 0;
        for (std::size_t i = 0; i < with.pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c) invalid += with.pixels[i + c] > with.pixels[i + 3];
        EXPECT_EQ(invalid, 0) << "channels above alpha";
        EXPECT_GT(differingBytes(with, without), 0) << "pieces show";
        for (const std::string& leak : host::describeLeaks(before, host::GLObjectCensus::take())) ADD_FAILURE() << leak;
    }
}

// A host that composes layers in one larger framebuffer gives the frame a
// viewport with an origin. The debris frame must land in that rectangle
// only, and be there exactly what it is at the origin of a target of its
// own size: its passes draw in offscreen targets and the last one into the
// host's viewport.
struct OriginCase {
    const char* name;
    const char* material;
    const char* renderScale;
    std::uint32_t x, y;  // viewport origin
};

void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

class DebrisViewportTest : public DebrisHostTest, public ::testing::WithParamInterface<OriginCase> {};

TEST_P(DebrisViewportTest, FrameInAViewportWithAnOriginIsTheFrameAtTheOriginAndTouchesNothingElse) {
    const OriginCase& c = GetParam();
    constexpr int kFrames = 7;
    const std::vector<std::pair<std::string, std::string>> parameters = {
        {"Material", c.material}, {"Debris", "1"}, {"Render_Scale", c.renderScale}};
    const media::Image atOrigin = render(parameters, kFrames);

    const std::uint32_t width = kWidth + c.x + 11, height = kHeight + c.y + 6;
    host::HostFramebuffer target(width, height);
    target.clear(0.2f, 0.4f, 0.6f, 0.8f);  // the host's other layers
    const media::Image before = target.readImage();
    renderInto(target, ffgl::FFGLViewportStruct{c.x, c.y, kWidth, kHeight}, parameters, kFrames);
    const media::Image after = target.readImage();

    // Rows come top first; the viewport's origin counts from the bottom.
    const std::uint32_t top = height - c.y - kHeight;
    int changedOutside = 0, differentInside = 0;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool inside = x >= c.x && x < c.x + kWidth && y >= top && y < top + kHeight;
            const std::uint8_t* got = after.at(x, y);
            const std::uint8_t* want = inside ? atOrigin.at(x - c.x, y - top) : before.at(x, y);
            const bool same = std::equal(got, got + 4, want);
            (inside ? differentInside : changedOutside) += !same;
        }
    EXPECT_EQ(changedOutside, 0) << "pixels outside the viewport changed";
    EXPECT_EQ(differentInside, 0) << "pixels inside the viewport differ from the frame drawn at the origin";
    EXPECT_GT(differingBytes(atOrigin, render({{"Material", "None"}}, kFrames)), 0) << "pieces show";
}

INSTANTIATE_TEST_SUITE_P(Origins, DebrisViewportTest,
                         ::testing::Values(OriginCase{"SparksFullScale", "Sparks", "Full", 9, 21},
                                           OriginCase{"DigitalHalfScale", "Digital", "50%", 17, 3},
                                           OriginCase{"LeafPaperOnlyAcross", "Leaf Paper", "Full", 21, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orin::testing
