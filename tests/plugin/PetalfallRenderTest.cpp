// What the Petalfall module draws, seen from the host: the input coming back
// untouched at "Mix" 0, the palette rule, valid premultiplied output, repeatable
// frames under the host clock, the tint following the mask options, reduced
// render scales and frames without input. Runs with FX_DEMO_CLOCK set so that
// every frame is a pure function of its inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "PluginFixture.h"

namespace orin::testing {
namespace {

constexpr std::uint32_t kWidth = 192;
constexpr std::uint32_t kHeight = 108;
constexpr double kFrameTime = 1.25;

class PetalfallRenderTest : public PluginFixture {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run with FX_DEMO_CLOCK set";
        PluginFixture::SetUp();
        open(petalfallModulePath());
    }

    // Renders `frames` frames of the demo (ending at kFrameTime) with the
    // given parameter texts and returns the last output.
    media::Image render(const std::vector<std::pair<std::string, std::string>>& parameters,
                       media::DemoKind kind = media::DemoKind::Alpha, int frames = 3, std::uint32_t width = kWidth,
                       std::uint32_t height = kHeight) {
        auto instance = pluginHost->instantiate(width, height);
        for (const auto& [name, text] : parameters) instance->setParameterFromText(name, text);
        host::HostFramebuffer target(width, height);
        for (int i = frames - 1; i >= 0; --i) {
            const double t = kFrameTime - i / 60.0;
            host::InputTexture input = host::InputTexture::fromImage(media::makeDemoFrame(width, height, t, kind), 5, 3);
            instance->setTime(t);
            instance->setBeatInfo(120.0f, float(std::fmod(t * 0.5, 1.0)));
            expectCleanFrame(instance->process(input, target));
        }
        return target.readImage();
    }

    static media::Image premultipliedInput(media::DemoKind kind = media::DemoKind::Alpha) {
        return media::toPremultiplied(media::makeDemoFrame(kWidth, kHeight, kFrameTime, kind));
    }
};

int maxChannelDifference(const media::Image& a, const media::Image& b) {
    int worst = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    return worst;
}

TEST_F(PetalfallRenderTest, MixZeroGivesTheInputBack) {
    const media::Image in = premultipliedInput();
    // Without edge smoothing the host's input is sampled directly.
    EXPECT_LE(maxChannelDifference(render({{"Mix", "0"}, {"Inertia", "0"}, {"Edge_Smooth", "0"}}), in), 1);
    // With it, the first frame's stabilised copy is the input divided by its
    // 8-bit alpha and re-premultiplied into 8 bits: on the faint soft edge
    // that rounding reaches three steps.
    EXPECT_LE(maxChannelDifference(render({{"Mix", "0"}, {"Inertia", "0"}}, media::DemoKind::Alpha, 1), in), 3);
}

TEST_F(PetalfallRenderTest, PaletteIndexIsRoundedAndClamped) {
    auto renderWithRawPalette = [&](float palette) {
        auto instance = pluginHost->instantiate(kWidth, kHeight);
        ffgl::SetParameterStruct set{0, ffgl::mixedFromUInt(ffgl::floatBits(palette))};
        EXPECT_EQ(pluginHost->callPointer(ffgl::FF_SET_PARAMETER, &set, instance->id()).UIntValue, ffgl::FF_SUCCESS);
        host::HostFramebuffer target(kWidth, kHeight);
        host::InputTexture input =
            host::InputTexture::fromImage(media::makeDemoFrame(kWidth, kHeight, kFrameTime, media::DemoKind::Alpha));
        instance->setTime(kFrameTime);
        expectCleanFrame(instance->process(input, target));
        return target.readImage();
    };
    const media::Image cyan = renderWithRawPalette(3.0f);
    EXPECT_EQ(maxChannelDifference(renderWithRawPalette(3.6f), cyan), 0) << "3.6 selects Cyan";
    EXPECT_EQ(maxChannelDifference(renderWithRawPalette(3.4f), cyan), 0);
    EXPECT_GT(maxChannelDifference(renderWithRawPalette(2.4f), cyan), 20) << "2.4 selects Gold";

    // The tinted torso takes the palette's colour: cyan is blue-green.
    const media::DemoLandmarks body = media::demoLandmarks(kWidth, kHeight, kFrameTime);
    const std::uint8_t* torso = cyan.at(std::uint32_t(body.torsoX), std::uint32_t(body.torsoY));
    EXPECT_GT(torso[2], torso[0]);
}

TEST_F(PetalfallRenderTest, OutputIsAlwaysValidPremultiplied) {
    const std::vector<std::vector<std::pair<std::string, std::string>>> settings = {
        {},
        {{"Palette", "Gold"}, {"Glow", "1"}, {"Body_Tint", "1"}, {"Density", "1"}, {"Volume_3D", "1"}},
        {{"Scope", "Full Frame"}, {"Size", "0.2"}, {"Spin", "2"}, {"Drift", "2"}},
        {{"Mask_Source", "Luma Key"}, {"Luma_Key", "0"}, {"Mix", "0.5"}},
        {{"Motion_Mode", "Motion"}, {"Motion", "0.5"}},
    };
    for (const auto& parameters : settings) {
        for (media::DemoKind kind : {media::DemoKind::Alpha, media::DemoKind::Luma}) {
            const media::Image out = render(parameters, kind, 2);
            int invalid = 0;
            for (size_t i = 0; i < out.pixels.size(); i += 4)
                for (int c = 0; c < 3; ++c) invalid += out.pixels[i + c] > out.pixels[i + 3];
            EXPECT_EQ(invalid, 0) << "channels above alpha with " << parameters.size() << " settings, "
                                  << media::demoKindName(kind);
        }
    }
}

TEST_F(PetalfallRenderTest, TheSameFrameRendersIdentically) {
    const media::Image first = render({{"Density", "1"}});
    const media::Image second = render({{"Density", "1"}});
    EXPECT_EQ(maxChannelDifference(first, second), 0);
}

// The body layer follows the mask options: inside the mask the performer is
// tinted, outside it the picture is keyed out (transparent) unless the scope
// is the full frame. Flowers and rim are switched off so that only the body
// layer shapes the picture.
TEST_F(PetalfallRenderTest, TintSitsOnTheMaskedArea) {
    struct Case {
        const char* what;
        media::DemoKind kind;
        const char* scope;
        const char* source;
        bool wholeFrame;
    };
    const Case cases[] = {
        {"alpha matte", media::DemoKind::Alpha, "Person", "Alpha (OrinAlpha)", false},
        {"luma key", media::DemoKind::Luma, "Person", "Luma Key", false},
        {"full frame, alpha input", media::DemoKind::Alpha, "Full Frame", "Alpha (OrinAlpha)", true},
        {"full frame, luma input", media::DemoKind::Luma, "Full Frame", "Luma Key", true},
    };
    const media::Image alphaFigure = media::makeDemoFrame(kWidth, kHeight, kFrameTime, media::DemoKind::Alpha);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const media::Image out = render(
            {{"Density", "0"}, {"Glow", "0"}, {"Scope", c.scope}, {"Mask_Source", c.source}, {"Inertia", "0"}},
            c.kind);
        const media::Image in = premultipliedInput(c.kind);
        double bodyColourChange = 0, bodyAlpha = 0, backgroundAlpha = 0;
        int bodyCount = 0, backgroundCount = 0;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const std::uint8_t figureAlpha = alphaFigure.at(x, y)[3];
                if (figureAlpha == 255) {
                    for (int ch = 0; ch < 3; ++ch) bodyColourChange += std::abs(int(out.at(x, y)[ch]) - int(in.at(x, y)[ch]));
                    bodyAlpha += out.at(x, y)[3];
                    ++bodyCount;
                } else if (figureAlpha == 0) {
                    backgroundAlpha += out.at(x, y)[3];
                    ++backgroundCount;
                }
            }
        }
        ASSERT_GT(bodyCount, 100);
        ASSERT_GT(backgroundCount, 100);
        // Body alpha is 0.61 on plain blocks and 1 on sparkling ones at "Body_Tint" 0.6.
        EXPECT_GT(bodyAlpha / bodyCount, 0.6 * 255) << "the performer stays";
        EXPECT_GT(bodyColourChange / bodyCount, 20.0) << "the performer is tinted";
        if (c.wholeFrame)
            EXPECT_GT(backgroundAlpha / backgroundCount, 0.6 * 255) << "the whole picture counts as body";
        else
            EXPECT_LT(backgroundAlpha / backgroundCount, 0.02 * 255) << "the background is keyed out";
    }
}

TEST_F(PetalfallRenderTest, EveryRenderScaleFillsTheViewportAndRestoresTheHost) {
    for (const char* scale : {"Auto", "Full", "75%", "50%"}) {
        SCOPED_TRACE(scale);
        auto instance = pluginHost->instantiate(kWidth, kHeight);
        instance->setParameterFromText("Render_Scale", scale);
        instance->setParameterFromText("Scope", "Full Frame");  // every output pixel opaque
        host::HostFramebuffer target(kWidth, kHeight);
        host::InputTexture input = host::InputTexture::fromImage(
            media::makeDemoFrame(kWidth, kHeight, kFrameTime, media::DemoKind::Luma));
        for (int frame = 0; frame < 2; ++frame) {
            target.clear(1.0f, 0.0f, 1.0f, 0.0f);  // a colour no frame produces (rgb above alpha)
            instance->setTime(kFrameTime + frame / 60.0);
            expectCleanFrame(instance->process(input, target));
        }
        const media::Image out = target.readImage();
        int unwritten = 0;
        for (size_t i = 0; i < out.pixels.size(); i += 4) unwritten += out.pixels[i] > out.pixels[i + 3];
        EXPECT_EQ(unwritten, 0);
    }
}

TEST_F(PetalfallRenderTest, HalfScaleAtFullHdFillsTheViewport) {
    auto instance = pluginHost->instantiate(1920, 1080);
    instance->setParameterFromText("Render_Scale", "50%");
    host::HostFramebuffer target(1920, 1080);
    host::InputTexture input =
        host::InputTexture::fromImage(media::makeDemoFrame(1920, 1080, kFrameTime, media::DemoKind::Luma));
    target.clear(1.0f, 0.0f, 1.0f, 0.0f);
    instance->setTime(kFrameTime);
    expectCleanFrame(instance->process(input, target));
    const media::Image out = target.readImage();
    int unwritten = 0;
    for (size_t i = 0; i < out.pixels.size(); i += 4) unwritten += out.pixels[i] > out.pixels[i + 3];
    EXPECT_EQ(unwritten, 0) << "the upscaled scene covers every pixel";
}

// The effect rides the body's spring: with the host time standing still
// (nothing else animates) a performer that moves and then stops leaves the
// picture settling for a while with "Inertia" 1, and standing still from the
// first frame after the stop with "Inertia" 0. No edge smoothing, so the
// mask itself follows the picture at once.
TEST_F(PetalfallRenderTest, ThePictureSettlesBehindAPerformerThatStops) {
    constexpr std::uint32_t kSmallWidth = 96, kSmallHeight = 54;
    constexpr int kMovingFrames = 12;
    struct Changes {
        std::vector<int> largest;  // largest channel change from one still frame to the next
        std::vector<double> mean;  // mean change over all channels
    };
    auto changesAfterTheStop = [&](const char* inertia, int stillFrames) {
        auto instance = pluginHost->instantiate(kSmallWidth, kSmallHeight);
        instance->setParameterFromText("Inertia", inertia);
        instance->setParameterFromText("Edge_Smooth", "0");
        host::HostFramebuffer target(kSmallWidth, kSmallHeight);
        instance->setTime(kFrameTime);
        instance->setBeatInfo(120.0f, 0.0f);
        Changes changes;
        media::Image previous;
        for (int frame = 0; frame <= kMovingFrames + stillFrames; ++frame) {
            const double pictureTime = kFrameTime + std::min(frame, kMovingFrames) / 20.0;
            host::InputTexture input = host::InputTexture::fromImage(
                media::makeDemoFrame(kSmallWidth, kSmallHeight, pictureTime, media::DemoKind::Alpha));
            expectCleanFrame(instance->process(input, target));
            const media::Image out = target.readImage();
            if (frame > kMovingFrames) {
                changes.largest.push_back(maxChannelDifference(out, previous));
                double sum = 0;
                for (std::size_t i = 0; i < out.pixels.size(); ++i) sum += std::abs(out.pixels[i] - previous.pixels[i]);
                changes.mean.push_back(sum / double(out.pixels.size()));
            }
            previous = out;
        }
        return changes;
    };
    // Without inertia only rounding moves: the mask's follow-through at
    // "Edge_Smooth" 0 (a mix towards the new mask by 1) is exact to a float
    // ulp, which can tip one 8-bit step.
    const Changes still = changesAfterTheStop("0", 10);
    for (std::size_t i = 0; i < still.largest.size(); ++i) EXPECT_LE(still.largest[i], 1) << "still frame " << i + 1;

    // The spring (about 1.6 Hz, damping ratio 0.35) carries the picture on
    // for half a second and more, ever less.
    const Changes riding = changesAfterTheStop("1", 30);
    auto meanOver = [&](int from, int to) {
        double sum = 0;
        for (int i = from; i < to; ++i) sum += riding.mean[std::size_t(i)];
        return sum / (to - from);
    };
    EXPECT_GT(riding.largest[0], 20) << "the picture moves on after the stop";
    EXPECT_GT(riding.largest[20], 1) << "and is still settling twenty frames later";
    EXPECT_LT(meanOver(24, 30), 0.6 * meanOver(0, 10)) << "settling down";
}

TEST_F(PetalfallRenderTest, AFrameWithoutInputFailsAndDrawsNothing) {
    auto instance = pluginHost->instantiate(kWidth, kHeight);
    host::HostFramebuffer target(kWidth, kHeight);
    target.clear(0.0f, 1.0f, 0.0f, 1.0f);
    const host::FrameResult frame = instance->process(std::vector<const host::InputTexture*>{}, target);
    EXPECT_FALSE(frame.ok);
    EXPECT_EQ(frame.returnCode, ffgl::FF_FAIL);
    for (const std::string& issue : frame.issues) ADD_FAILURE() << issue;
    const media::Image out = target.readImage();
    for (size_t i = 0; i < out.pixels.size(); i += 4)
        ASSERT_TRUE(out.pixels[i] == 0 && out.pixels[i + 1] == 255 && out.pixels[i + 3] == 255) << "pixel " << i / 4;

    // An input list whose first entry is NULL fails the same way.
    ffgl::FFGLTextureStruct* noTexture = nullptr;
    ffgl::ProcessOpenGLStruct nullEntry{1, &noTexture, target.framebuffer()};
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    EXPECT_EQ(pluginHost->callPointer(ffgl::FF_PROCESS_OPENGL, &nullEntry, instance->id()).UIntValue, ffgl::FF_FAIL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(PetalfallRenderTest, ReinstantiatingLeavesNoGLObjectBehind) {
    const host::GLObjectCensus before = host::GLObjectCensus::take();
    for (int round = 0; round < 2; ++round) {
        const media::Image out = render({{"Render_Scale", "50%"}}, media::DemoKind::Alpha, 2);
        const media::DemoLandmarks body = media::demoLandmarks(kWidth, kHeight, kFrameTime);
        EXPECT_GT(out.at(std::uint32_t(body.torsoX), std::uint32_t(body.torsoY))[3], 100) << "round " << round;
        const host::GLObjectCensus after = host::GLObjectCensus::take();
        for (const std::string& leak : host::describeLeaks(before, after)) ADD_FAILURE() << "round " << round << ": " << leak;
    }
}

}  // namespace
}  // namespace orin::testing
