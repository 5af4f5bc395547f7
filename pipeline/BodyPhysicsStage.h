// The body physics: the body's velocity from optical flow on the mask field
// and a damped spring driven by its acceleration, at field resolution. One
// program drawn once a frame into both layers at once (a framebuffer per
// pair member with both layers attached); the two layers flip together on
// one index:
//  - layer 0, the spring's velocity, with the tracked signal of the frame
//    that wrote it (for the next frame's time derivative);
//  - layer 1, "physField" (bound in the main pass): body velocity in uv per
//    second and the spring's displacement in uv.
// Both start cleared with every field allocation, which also arms the
// warm-up: for two frames velocity and displacement stay zero while the
// signal is already recorded.
#pragma once

#include <array>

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
    bool allocate(int width, int height);
    bool ready() const { return physics_.ready() && both_[0].framebuffer && both_[1].framebuffer; }
    void release();

    // `maskField`: this frame's mask field. `frameDt`: this frame's, already
    // updated.
    void run(const Frame& frame, const ffgl::RenderTarget& maskField, float frameDt, PassRunner& passes);

    const ffgl::RenderTarget& physicsField() const { return physics_.newest(kPhysicsLayer); }
    const ffgl::RenderTarget& springVelocity() const { return physics_.newest(kSpringVelocityLayer); }

private:
    ffgl::ShaderProgram program_;
    struct {
        ffgl::Uniform fieldTexel, dt, warm, inertia;
    } uniforms_;
    TemporalField physics_{GL_RGBA16F, 2};
    // Per pair member, a framebuffer writing both layers, and the layer-0
    // texture that tells which member it is.
    std::array<MultipleTargets, 2> both_{};
    std::array<GLuint, 2> springTexture_{};
    void releaseFramebuffers();
};

}  // namespace orin
