// Every framework parameter reaches the frame in its own member of
// FrameParameters: each is set by the name the host sees to a value of its
// own and read back from what the frame received. A misspelt name is not
// found; a name read into the wrong member leaves one member at its old
// value and gives another a foreign one.
#include <gtest/gtest.h>

#include <iterator>

#include "EffectHarness.h"

namespace orin::pipetest {
namespace {

struct HostSetting {
    const char* name;
    float FrameParameters::*field;
    float value;
};

// No two values alike, none a default or a fallback. Option indices are
// kept as sent, fractions included, which keeps the two-label options apart.
constexpr HostSetting kHostSettings[] = {
    {"Motion_Mode", &FrameParameters::motionMode, 1.0f},
    {"Motion", &FrameParameters::motion, 0.41f},
    {"Motion_Sens", &FrameParameters::motionSens, 0.27f},
    {"Motion_Decay", &FrameParameters::motionDecay, 0.53f},
    {"Debris", &FrameParameters::debris, 0.66f},
    {"Collide", &FrameParameters::collide, 0.19f},
    {"Ground", &FrameParameters::ground, 0.33f},
    {"Material", &FrameParameters::material, 7.0f},
    {"Edge_Smooth", &FrameParameters::edgeSmooth, 0.47f},
    {"Inertia", &FrameParameters::inertia, 1.7f},
    {"Scope", &FrameParameters::scope, 0.25f},
    {"Mask_Source", &FrameParameters::maskSource, 0.75f},
    {"Luma_Key", &FrameParameters::lumaKey, 0.09f},
    {"Render_Scale", &FrameParameters::renderScale, 3.0f},
};
static_assert(std::size(kHostSettings) * sizeof(float) == sizeof(FrameParameters),
              "one setting per member of FrameParameters");

class FrameParametersGpuTest : public EffectHarness {};

TEST_F(FrameParametersGpuTest, EachFrameworkParameterReachesItsOwnMember) {
    const media::Image picture = uniformPicture(Rgba8{90, 120, 60, 255});
    const FrameParameters fallbacks;
    for (std::size_t i = 0; i < std::size(kHostSettings); ++i)
        for (std::size_t j = 0; j < i; ++j) {
            ASSERT_NE(kHostSettings[i].field, kHostSettings[j].field) << kHostSettings[i].name;
            ASSERT_NE(kHostSettings[i].value, kHostSettings[j].value) << kHostSettings[i].name;
        }

    // Untouched, the frame receives the defaults the host sees (not the
    // fallbacks: "Debris" starts at 0.35, its fallback is 0).
    ASSERT_TRUE(runFrame(picture, 1.0));
    for (const HostSetting& s : kHostSettings) {
        const int index = effect().findParameter(s.name);
        ASSERT_GE(index, 0) << s.name << " is not registered";
        const float hostDefault = effect().parameter(ffgl::uint32(index))->defaultValue;
        EXPECT_EQ(pipeline().parameters().*s.field, hostDefault) << s.name;
        EXPECT_NE(s.value, hostDefault) << s.name;
        EXPECT_NE(s.value, fallbacks.*s.field) << s.name;
    }

    for (const HostSetting& s : kHostSettings) setParameter(s.name, s.value);
    ASSERT_TRUE(runFrame(picture, 1.0 + kFrame));
    for (const HostSetting& s : kHostSettings) EXPECT_EQ(pipeline().parameters().*s.field, s.value) << s.name;
}

}  // namespace
}  // namespace orin::pipetest
