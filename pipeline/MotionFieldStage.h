// The motion field: where the picture moves, at field resolution, with a
// trail that fades by the motion decay and spreads a little each frame. Bound
// as "motionField" in the main pass. Its history starts cleared with every
// field allocation, which also arms its warm-up.
#pragma once

#include "ffgl/ShaderProgram.h"
#include "pipeline/Frame.h"
#include "pipeline/PassRunner.h"
#include "pipeline/TemporalField.h"

namespace orin {

class MotionFieldStage {
public:
    bool init();
    bool allocate(int width, int height) { return motionField_.allocate(width, height); }
    bool ready() const { return motionField_.ready(); }
    void release();

    // `frameDt`: the previous frame's.
    void run(const Frame& frame, float frameDt, PassRunner& passes);
    const TemporalField& motionField() const { return motionField_; }

private:
    ffgl::ShaderProgram program_;
    struct {
        ffgl::Uniform maxUV, fieldTexel, sens, decay, warm;
    } uniforms_;
    TemporalField motionField_{GL_RGBA16F};
};

}  // namespace orin
