// The mask field over time: every channel of this frame's mask follows its
// previous value at least `amin` of the way (from edge smoothing and the frame
// delta) and takes a large change at once, so keying noise and flicker on
// the matte's edge do not reach the effect. Its newest member is the mask
// field every later pass reads.
#pragma once

#include "ffgl/ShaderProgram.h"
#include "pipeline/Frame.h"
#include "pipeline/PassRunner.h"
#include "pipeline/TemporalField.h"

namespace orin {

class MaskStabilisationStage {
public:
    bool init();
    // With the other field targets, at the field size; arms the warm-up.
    bool allocate(int width, int height) { return maskField_.allocate(width, height); }
    bool ready() const { return maskField_.ready(); }
    void release();

    // `mask`: this frame's unsmoothed mask. `frameDt`: the previous frame's.
    void run(const Frame& frame, const ffgl::RenderTarget& mask, float frameDt, PassRunner& passes);
    const TemporalField& maskField() const { return maskField_; }

private:
    ffgl::ShaderProgram program_;
    struct {
        ffgl::Uniform amin, warm;
    } uniforms_;
    TemporalField maskField_{GL_RGBA16F};
};

}  // namespace orin
