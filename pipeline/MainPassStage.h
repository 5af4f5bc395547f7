// The main pass: the one draw per frame of the effect's own program, with
// the framework's fields bound on fixed units and its uniforms set, the
// effect's hooks right around the draw. It draws into the host framebuffer
// or, at reduced render scale, into a cleared scene target from the shared
// pool that the upscaling blit then stretches over the host's viewport.
#pragma once

#include "ffgl/RenderTarget.h"
#include "ffgl/ShaderProgram.h"
#include "pipeline/Frame.h"
#include "pipeline/FrameInputs.h"
#include "pipeline/FrameMath.h"
#include "pipeline/PassRunner.h"
#include "pipeline/SceneTargetPool.h"

namespace orin {

// The fields the main program samples this frame. 0: nothing to read (the
// sampler then reads a 1 x 1 transparent texture).
struct MainPassFields {
    GLuint maskField = 0;
    GLuint motionField = 0;
    GLuint physField = 0;
    GLuint revealField = 0;
    GLuint inertiaField = 0;
};

class MainPassStage {
public:
    // After the main program is compiled: its framework uniforms and fixed
    // sampler units. False when the empty texture cannot be made.
    bool init(const ffgl::ShaderProgram& mainProgram, const EffectConfig& config);
    void release();

    // Where this frame's main pass draws: the debris layer's picture when
    // the frame has debris; else the shared scene target of the reduced
    // size, or null for the host framebuffer (full scale, or no scene target
    // to be had). `blitReady`: a scene can be upscaled.
    const ffgl::RenderTarget* chooseTarget(const Frame& frame, const ffgl::RenderTarget* debrisPicture,
                                           bool blitReady);
    void run(const Frame& frame, const MainPassFields& fields, const ffgl::RenderTarget* scene, PassRunner& passes,
             FrameHooks& hooks);

    // Size of the scene target in use; 0 x 0 when drawing into the host's
    // framebuffer or the debris picture.
    int sceneWidth() const { return sceneWidth_; }
    int sceneHeight() const { return sceneHeight_; }

private:
    const ffgl::ShaderProgram* program_ = nullptr;
    EffectConfig config_;
    struct {
        ffgl::Uniform maxUV, fieldTexel, resolution, beatClock, fxInertiaPre;
    } uniforms_;

    // 1 x 1 transparent texture for samplers that have nothing to read.
    ffgl::RenderTarget emptyTexture_;
    SceneTargetSlot sceneSlot_;
    int sceneWidth_ = 0;
    int sceneHeight_ = 0;
    BarClock barClock_;
};

}  // namespace orin
