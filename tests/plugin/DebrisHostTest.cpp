// The debris layer through the host boundary: every material renders on a
// moving performer with the host's GL state as it was after every call and
// nothing left behind after release; with "Material" "None" or "Debris" 0
// the frame is composed exactly as without the layer. Runs with
// FX_DEMO_CLOCK set so that every frame is a pure function of its inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "plugin/PluginFixture.h"

namespace orin::test {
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
    host::Image render(const std::vector<std::pair<std::string, std::string>>& parameters, int frames) {
        auto instance = pluginHost->instantiate(kWidth, kHeight);
        for (const auto& [name, text] : parameters) instance->setParameterFromText(name, text);
        host::RenderTarget target(kWidth, kHeight);
        for (int frame = 0; frame < frames; ++frame) {
            const double t = 3.0 + frame / 60.0;
            host::InputTexture input = host::InputTexture::fromImage(
                host::makeDemoFrame(kWidth, kHeight, 3.0 + 4.0 * frame / 60.0, host::DemoKind::Alpha));
            instance->setTime(t);
            instance->setBeatInfo(120.0f, float(std::fmod(t * 0.5, 1.0)));
            expectCleanFrame(instance->process(input, target));
        }
        return target.readImage();
    }
};

int differingBytes(const host::Image& a, const host::Image& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] != b.pixels[i];
    return count;
}

TEST_F(DebrisHostTest, WithoutMaterialOrDebrisTheFrameIsAsWithoutTheLayer) {
    const host::Image none = render({{"Material", "None"}, {"Debris", "1"}}, 4);
    const host::Image noDebris = render({{"Material", "Sparks"}, {"Debris", "0"}}, 4);
    EXPECT_EQ(differingBytes(none, noDebris), 0);
}

TEST_F(DebrisHostTest, EveryMaterialShedsPiecesCleanlyAndLeavesNothing) {
    constexpr int kFrames = 7;
    const host::Image without = render({{"Material", "None"}}, kFrames);
    const host::GLObjectCensus before = host::GLObjectCensus::take();
    for (const char* material : {"Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
                                 "Sparks", "Sand Dust", "Digital"}) {
        SCOPED_TRACE(material);
        const host::Image with = render({{"Material", material}, {"Debris", "1"}}, kFrames);
        int invalid = 0;
        for (std::size_t i = 0; i < with.pixels.size(); i += 4)
            for (int c = 0; c < 3; ++c) invalid += with.pixels[i + c] > with.pixels[i + 3];
        EXPECT_EQ(invalid, 0) << "channels above alpha";
        EXPECT_GT(differingBytes(with, without), 0) << "pieces show";
        for (const std::string& leak : host::describeLeaks(before, host::GLObjectCensus::take())) ADD_FAILURE() << leak;
    }
}

}  // namespace
}  // namespace orin::test
