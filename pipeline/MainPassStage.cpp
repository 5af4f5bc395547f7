/*
 * Sets the main program's sampler units and framework uniform handles once. Each frame it picks
 * where to draw and runs the single main draw through the PassRunner, with the effect's hooks
 * around it. init() must come before run(): run() does nothing while program_ is null, and
 * release() makes it null again. chooseTarget() decides between the debris picture, a pooled scene
 * target and the host framebuffer. run() clears and sizes any non-null target it is given.
 */
#include "pipeline/MainPassStage.h"

namespace orin {
namespace {

// Texture units of the main program's samplers, fixed once it is compiled.
enum MainUnit : GLuint {
    // These units must match the bindings in run(), because init() fixes the samplers to them only
    // once.
    kInputUnit = 0,
    kMaskFieldUnit = 1,
    kMotionFieldUnit = 3,
    kPhysFieldUnit = 5,
    kRevealFieldUnit = 6,
    kEmptyUnit = 7,  // samplers of the library that no pass of this framework fills
    kInertiaFieldUnit = 15,
};

}  // namespace

bool MainPassStage::init(const ffgl::ShaderProgram& mainProgram, const EffectConfig& config) {
    program_ = &mainProgram;
    config_ = config;
    mainProgram.setSampler("inputTexture", kInputUnit);
    mainProgram.setSampler("maskField", kMaskFieldUnit);
    mainProgram.setSampler("motionField", kMotionFieldUnit);
    mainProgram.setSampler("physField", kPhysFieldUnit);
    mainProgram.setSampler("revealField", kRevealFieldUnit);
    mainProgram.setSampler("inertiaField", kInertiaFieldUnit);
    for (const char* unfilled : {"stateTex", "preTex", "echoTex0", "echoTex1", "echoTex2", "echoTex3"})
        mainProgram.setSampler(unfilled, kEmptyUnit);

    uniforms_.maxUV = mainProgram.uniform("maxUV");
    uniforms_.fieldTexel = mainProgram.uniform("fieldTexel");
    uniforms_.resolution = mainProgram.uniform("resolution");
    uniforms_.beatClock = mainProgram.uniform("beatClock");
    // Looked up only for effects configured with generic inertia; otherwise a default Uniform is
    // kept.
    uniforms_.fxInertiaPre = config.genericInertia ? mainProgram.uniform("fxInertiaPre") : ffgl::Uniform{};

    // The 1 x 1 target cleared here is the transparent texture that every unfilled sampler reads.
    if (!emptyTexture_.create(1, 1, GL_RGBA8)) return false;
    emptyTexture_.clear();
    return true;
}

void MainPassStage::release() {
    emptyTexture_.release();
    ReleaseSceneTarget(sceneSlot_);
    sceneWidth_ = sceneHeight_ = 0;
    program_ = nullptr;
}

const ffgl::RenderTarget* MainPassStage::chooseTarget(const Frame& frame, const ffgl::RenderTarget* debrisPicture,
                                                      bool blitReady) {
    // The debris picture takes precedence. A scene target is acquired only when there is no
    // debris, the scale is reduced and the blit is ready; short-circuiting means acquisition is
    // not even tried otherwise.
    if (!debrisPicture && usesReducedScale(frame.renderScale) && blitReady &&
        AcquireSceneTarget(sceneSlot_, frame.scaledWidth, frame.scaledHeight)) {
        sceneWidth_ = frame.scaledWidth;
        sceneHeight_ = frame.scaledHeight;
        return sceneSlot_.target();
    }
    // A scene target held from an earlier reduced frame goes back to the pool.
    ReleaseSceneTarget(sceneSlot_);
    sceneWidth_ = sceneHeight_ = 0;
    return debrisPicture;
}

void MainPassStage::run(const Frame& frame, const MainPassFields& fields, const ffgl::RenderTarget* scene,
                        PassRunner& passes, FrameHooks& hooks) {
    if (!program_) return;
    const GLuint empty = emptyTexture_.texture();
    // Maps a zero texture to the empty one, so each bound unit holds a valid texture.
    auto orEmpty = [empty](GLuint texture) { return texture ? texture : empty; };
    const bool inertiaBound = config_.genericInertia && fields.inertiaField != 0;

    // Offscreen, "resolution" is the scene target's size; on the host
    // framebuffer the host viewport's size the SDK sent stays.
    const ffgl::Uniform resolution = scene ? uniforms_.resolution : ffgl::Uniform{};
    const float sceneWidth = scene ? static_cast<float>(scene->width()) : 0.0f;
    const float sceneHeight = scene ? static_cast<float>(scene->height()) : 0.0f;

    passes.runWithHooks(
        {"main",
         *program_,
         {{kInputUnit, frame.input},
          {kMaskFieldUnit, orEmpty(fields.maskField)},
          {kMotionFieldUnit, orEmpty(fields.motionField)},
          {kPhysFieldUnit, orEmpty(fields.physField)},
          {kRevealFieldUnit, orEmpty(fields.revealField)},
          {kEmptyUnit, empty},
          {kInertiaFieldUnit, orEmpty(fields.inertiaField)}},
         scene ? PassTarget::into(*scene) : PassTarget::hostFramebuffer(),
         {{uniforms_.maxUV, frame.maxU, frame.maxV},
          {uniforms_.fieldTexel, frame.fieldTexelU, frame.fieldTexelV},
          {resolution, sceneWidth, sceneHeight},
          {uniforms_.beatClock, barClock_.advance(frame.barPhase)},
          {uniforms_.fxInertiaPre, inertiaBound ? 1.0f : 0.0f}},
         scene ? Clear::ToTransparent : Clear::No},
        [&hooks] { hooks.beforeMainDraw(); }, [&hooks] { hooks.afterMainDraw(); });
}

}  // namespace orin
