// The frame's targets over an instance's life: reduced render scales draw
// through shared scene targets of the scaled size, the stabilised input
// follows the render scale, instances share scene targets, and a GL release
// followed by a new initialisation renders again with no GL object left
// behind.
#include <gtest/gtest.h>

#include "EffectHarness.h"
#include "pipeline/SceneTargetPool.h"

namespace orin::pipetest {
namespace {

constexpr Rgba8 kMidGrey{128, 128, 128, 255};

enum RenderScaleOption { kAuto = 0, kFull = 1, kThreeQuarters = 2, kHalf = 3 };

class FrameLifecycleGpuTest : public EffectHarness {
protected:
    double seconds_ = 3.0;
};

TEST_F(FrameLifecycleGpuTest, RenderScaleSetsSceneAndStabilisationSizes) {
    resizeViewport(1920, 1080);
    const media::Image picture = uniformPicture(kMidGrey, 1920, 1080);
    struct Step {
        RenderScaleOption scale;
        int sceneWidth, sceneHeight;  // 0 when the main pass draws into the host framebuffer
        int stabWidth, stabHeight;
    };
    const Step steps[] = {
        {kFull, 0, 0, 1920, 1080},
        {kHalf, 960, 540, 960, 540},         // the stabilised copy shrinks with the scale
        {kThreeQuarters, 1440, 810, 1440, 810},
        {kAuto, 0, 0, 1920, 1080},           // 1080p is inside the automatic budget
        {kHalf, 960, 540, 960, 540},
        {kFull, 0, 0, 1920, 1080},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.scale);
        setParameter("Render_Scale", float(step.scale));
        ASSERT_TRUE(runFrame(picture, seconds_ += kFrame));
        EXPECT_EQ(pipeline().sceneWidth(), step.sceneWidth);
        EXPECT_EQ(pipeline().sceneHeight(), step.sceneHeight);
        // Back at full size the scene target goes back to the pool, which
        // frees it with its last holder.
        EXPECT_EQ(sceneTargetPool().recordCount(), step.sceneWidth ? 1u : 0u);
        EXPECT_EQ(pipeline().stabilisedInput().newest().width(), step.stabWidth);
        EXPECT_EQ(pipeline().stabilisedInput().newest().height(), step.stabHeight);
    }
}

TEST_F(FrameLifecycleGpuTest, InstancesShareSceneTargetsAndReleaseKeepsTheOtherAlive) {
    setParameter("Render_Scale", float(kHalf));
    ASSERT_TRUE(runFrame(uniformPicture(kMidGrey), seconds_ += kFrame));
    ASSERT_EQ(sceneTargetPool().recordCount(), 1u);

    // A second instance at the same size in the same context.
    {
        Tarn_Petalfall other;
        ASSERT_EQ(other.InitGL(ffgl::FFGLViewportStruct{0, 0, kViewportWidth, kViewportHeight}), ffgl::FF_SUCCESS);
        other.setParameterValue(std::uint32_t(other.findParameter("Render_Scale")), float(kHalf));
        host::InputTexture input = host::InputTexture::fromImage(uniformPicture(kMidGrey));
        ffgl::FFGLTextureStruct texture = input.description();
        ffgl::FFGLTextureStruct* textures[] = {&texture};
        glBindFramebuffer(GL_FRAMEBUFFER, hostTarget().framebuffer());
        glViewport(0, 0, kViewportWidth, kViewportHeight);
        EXPECT_EQ(other.ProcessOpenGL(ffgl::ProcessOpenGLStruct{1, textures, hostTarget().framebuffer()}),
                  ffgl::FF_SUCCESS);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_EQ(sceneTargetPool().recordCount(), 1u) << "one shared 240 x 135 target";
        other.DeInitGL();
    }
    EXPECT_EQ(sceneTargetPool().recordCount(), 1u) << "the first instance still holds it";
    ASSERT_TRUE(runFrame(uniformPicture(kMidGrey), seconds_ += kFrame));

    releaseEffect();
    EXPECT_EQ(sceneTargetPool().recordCount(), 0u);
}

TEST_F(FrameLifecycleGpuTest, ReinitialisedInstanceRendersAgainAndLeavesNothingBehind) {
    // Every resource kind in use: reduced scale (scene target, blit) and
    // motion reveal (reveal program and targets).
    auto useEverything = [this] {
        setParameter("Render_Scale", float(kHalf));
        setParameter("Motion_Mode", 1.0f);
    };
    const media::Image picture = uniformPicture(kMidGrey);
    // The host's own input texture and target exist before and after.
    ASSERT_TRUE(runFrame(picture, seconds_ += kFrame));
    releaseEffect();
    const host::GLObjectCensus before = host::GLObjectCensus::take();

    startFreshEffect();
    useEverything();
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(runFrame(picture, seconds_ += kFrame));

    reinitialiseGL();
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(runFrame(picture, seconds_ += kFrame));
    // Opaque grey in, so the performer (the whole frame) comes out visible.
    const media::Image out = hostTarget().readImage();
    EXPECT_GT(out.at(out.width / 2, out.height / 2)[3], 100);

    releaseEffect();
    const host::GLObjectCensus after = host::GLObjectCensus::take();
    for (const std::string& leak : host::describeLeaks(before, after)) ADD_FAILURE() << leak;
    EXPECT_EQ(ffgl::sharedProgramCount(), 0);
}

}  // namespace
}  // namespace orin::pipetest
