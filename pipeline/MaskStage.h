// The mask field's spatial passes: the person mask and luma of the frame's
// input, 2 x 2 supersampled into one field texel, then a horizontal and a
// vertical pass of the separable small (sigma 2) and large (sigma 12)
// blurs. The result is what the mask stabilisation smooths over time.
#pragma once

#include "ffgl/RenderTarget.h"
#include "ffgl/ShaderProgram.h"
#include "pipeline/Frame.h"
#include "pipeline/PassRunner.h"

namespace orin {

class MaskStage {
public:
    bool init();
    // With the other field targets, at the field size.
    bool allocate(int width, int height);
    bool ready() const { return scratchA_.ready() && scratchB_.ready(); }
    void release();

    void run(const Frame& frame, PassRunner& passes);
    // Mask, blurred mask and luma of this frame, unsmoothed.
    const ffgl::RenderTarget& result() const { return scratchA_; }

private:
    ffgl::ShaderProgram maskProgram_;
    struct {
        ffgl::Uniform maxUV, fieldTexel, maskMode, lumaKey;
    } mask_;
    ffgl::ShaderProgram blurProgram_;
    struct {
        ffgl::Uniform dir, passIndex;
    } blur_;

    ffgl::RenderTarget scratchA_;
    ffgl::RenderTarget scratchB_;
};

}  // namespace orin
