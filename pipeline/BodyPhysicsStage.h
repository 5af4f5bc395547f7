// The body physics: the body's velocity from optical flow on the mask field
// and a damped spring driven by its acceleration, at field resolution. One
// draw a frame writes both halves of the result, each into its own layer,
// through a framebuffer per pair member holding both layers (the optical
// flow, most of the fields' cost, is worked out once, not once per half);
// the two layers flip together on one index:
//  - layer 0, the spring's velocity, with the tracked signal of the frame
//    that wrote it (for the next frame's time derivative);
//  - layer 1, "physField" (bound in the main pass): body velocity in uv per
//    second and the spring's displacement in uv.
// Both start cleared with every field allocation, which also arms the
// warm-up: for two frames velocity and displacement stay zero while the
// signal is already recorded.
#pragma once

#include "ffgl/MultiTargetFramebuffer.h"
#include "ffgl/ShaderProgram.h"
#include "pipeline/Frame.h"
#include "pipeline/PassRunner.h"
#include "pipeline/TemporalField.h"

namespace orin {

class BodyPhysicsStage {
public:
    static constexpr int kSpringVelocityLayer = 0;
    static constexpr int kPhysicsLayer = 1;

    bool init();
    // The targets and framebuffers at the field size. False, holding no
    // target (the program stays), when one cannot be made.
    bool allocate(int width, int height);
    bool ready() const { return physics_.ready() && bothLayers_[0].ready() && bothLayers_[1].ready(); }
    // The program and the targets: GL release.
    void release();

    // `maskField`: this frame's mask field. `frameDt`: this frame's, already
    // updated.
    void run(const Frame& frame, const ffgl::RenderTarget& maskField, float frameDt, PassRunner& passes);

    const ffgl::RenderTarget& physicsField() const { return physics_.newest(kPhysicsLayer); }
    const ffgl::RenderTarget& springVelocity() const { return physics_.newest(kSpringVelocityLayer); }

private:
    void releaseTargets();

    ffgl::ShaderProgram program_;
    struct {
        ffgl::Uniform fieldTexel, dt, warm, inertia;
    } uniforms_;
    TemporalField physics_{GL_RGBA16F, 2};
    // Pair member k of both layers, attachments in layer order.
    ffgl::MultiTargetFramebuffer bothLayers_[2];
};

}  // namespace orin
