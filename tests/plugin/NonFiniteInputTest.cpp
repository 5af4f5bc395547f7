// A deep-colour host's float input with NaN or infinite texels (or finite
// ones too large for a half float) in a few frames: every output pixel stays
// finite, and two seconds after the bad frames the picture is back to what a
// run that never saw them shows. No field or history may keep or spread the
// bad values. Each case runs the
// clean and the poisoned instance side by side on the moving demo performer.
// Runs with FX_DEMO_CLOCK set so that every frame is a pure function of its
// inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "PluginFixture.h"

namespace orin::testing {
namespace {

// A 4:1 picture: the fields (480 texels wide) get 120 rows, under half those
// of a 16:9 picture, which llvmpipe pays for on every frame.
constexpr std::uint32_t kPictureWidth = 160;
constexpr std::uint32_t kPictureHeight = 40;
constexpr int kSettleFrames = 10;     // clean frames first: every history is warm
constexpr int kBadFrames = 3;
constexpr int kRecoveryFrames = 120;  // two seconds at 60 frames per second
constexpr float kRecoveryTolerance = 2.0f / 255.0f;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Finite, but an infinity once stored in a half-float field.
constexpr float kHuge = 3.0e38f;

struct NonFiniteCase {
    const char* name;
    host::FloatTexels input;
    host::TargetFormat target;
    const char* edgeSmooth;     // null: the default, input and mask stabilisation on
    std::vector<float> values;  // the bad texels take these in turn
};

void PrintTo(const NonFiniteCase& c, std::ostream* os) { *os << c.name; }

// Without edge smoothing the mask, motion and main passes sample the host's
// input itself; with it they sample the 8-bit stabilised copy.
const NonFiniteCase kNonFiniteCases[] = {
    {"HalfInputNoSmoothingNaN", host::FloatTexels::RGBA16F, host::TargetFormat::RGBA16F, "0", {kNaN}},
    {"FloatInputNoSmoothingInfinitiesAndHuge", host::FloatTexels::RGBA32F, host::TargetFormat::RGBA32F, "0",
     {kInfinity, -kInfinity, kHuge, -kHuge}},
    {"FloatInputSmoothedMixed", host::FloatTexels::RGBA32F, host::TargetFormat::RGBA16F, nullptr,
     {kNaN, kInfinity, -kInfinity}},
};

// The demo performer at time t as premultiplied floats, top row first.
std::vector<float> performerFloats(double t) {
    const media::Image picture =
        media::toPremultiplied(media::makeDemoFrame(kPictureWidth, kPictureHeight, t, media::DemoKind::Alpha));
    std::vector<float> values(picture.pixels.size());
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = float(picture.pixels[i]) / 255.0f;
    return values;
}

// Bad frame `bad` of the case: a 6 x 6 block on the torso with every channel
// bad, and a dozen single texels scattered over figure and background, each
// with one bad channel, in other places from frame to frame.
void poison(std::vector<float>& values, const NonFiniteCase& c, int bad, double t) {
    const auto badValue = [&](int index) { return c.values[std::size_t(index) % c.values.size()]; };
    const media::DemoLandmarks body = media::demoLandmarks(kPictureWidth, kPictureHeight, t);
    const int blockX = int(body.torsoX) - 3;
    const int blockY = int(body.torsoY) - 3;
    for (int y = blockY; y < blockY + 6; ++y)
        for (int x = blockX; x < blockX + 6; ++x)
            for (int channel = 0; channel < 4; ++channel)
                values[(std::size_t(y) * kPictureWidth + std::size_t(x)) * 4 + std::size_t(channel)] =
                    badValue(x + y + channel);
    for (int k = 0; k < 12; ++k) {
        const std::uint32_t x = std::uint32_t(17 * k + 31 * bad + 5) % kPictureWidth;
        const std::uint32_t y = std::uint32_t(23 * k + 11 * bad + 3) % kPictureHeight;
        values[(std::size_t(y) * kPictureWidth + x) * 4 + std::size_t(k % 4)] = badValue(k);
    }
}

int nonFiniteCount(const std::vector<float>& values) {
    int count = 0;
    for (const float v : values) count += !std::isfinite(v);
    return count;
}

class NonFiniteInputTest : public PluginFixture, public ::testing::WithParamInterface<NonFiniteCase> {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run with FX_DEMO_CLOCK set";
        PluginFixture::SetUp();
        open(petalfallModulePath());
    }
};

TEST_P(NonFiniteInputTest, OutputStaysFiniteAndRecoversWithinTwoSeconds) {
    const NonFiniteCase& c = GetParam();
    auto clean = pluginHost->instantiate(kPictureWidth, kPictureHeight);
    auto poisoned = pluginHost->instantiate(kPictureWidth, kPictureHeight);
    if (c.edgeSmooth) {
        clean->setParameterFromText("Edge_Smooth", c.edgeSmooth);
        poisoned->setParameterFromText("Edge_Smooth", c.edgeSmooth);
    }
    host::HostFramebuffer cleanTarget(kPictureWidth, kPictureHeight, c.target);
    host::HostFramebuffer poisonedTarget(kPictureWidth, kPictureHeight, c.target);
    const std::vector<float> first = performerFloats(1.0);
    host::InputTexture cleanInput = host::InputTexture::fromFloats(kPictureWidth, kPictureHeight, first, c.input);
    host::InputTexture poisonedInput = host::InputTexture::fromFloats(kPictureWidth, kPictureHeight, first, c.input);

    const int frames = kSettleFrames + kBadFrames + kRecoveryFrames;
    std::vector<float> cleanOut, poisonedOut;
    for (int frame = 0; frame < frames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const double t = 1.0 + frame / 60.0;
        std::vector<float> values = performerFloats(t);
        cleanInput.updateFloats(values);
        const int bad = frame - kSettleFrames;
        if (bad >= 0 && bad < kBadFrames) poison(values, c, bad, t);
        poisonedInput.updateFloats(values);

        clean->setTime(t);
        poisoned->setTime(t);
        expectCleanFrame(clean->process(cleanInput, cleanTarget));
        expectCleanFrame(poisoned->process(poisonedInput, poisonedTarget));
        cleanOut = cleanTarget.readFloats();
        poisonedOut = poisonedTarget.readFloats();
        ASSERT_EQ(nonFiniteCount(cleanOut), 0);
        ASSERT_EQ(nonFiniteCount(poisonedOut), 0) << "non-finite output channels";
    }

    float worst = 0.0f;
    int differing = 0;
    for (std::size_t i = 0; i < cleanOut.size(); ++i) {
        const float d = std::fabs(cleanOut[i] - poisonedOut[i]);
        worst = std::max(worst, d);
        differing += d > kRecoveryTolerance;
    }
    EXPECT_LE(worst, kRecoveryTolerance) << differing << " channels still differ from the clean run by more than 2/255 "
                                         << kRecoveryFrames << " frames after the bad ones";
}

INSTANTIATE_TEST_SUITE_P(BadFrames, NonFiniteInputTest, ::testing::ValuesIn(kNonFiniteCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orin::testing
