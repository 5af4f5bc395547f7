// The mask field: mask, two blurs and the temporal stabilisation.
#include "pipeline/FramePipeline.h"

#include "framework/FXBase.h"
#include "pipeline/Pass.h"

namespace orin {

// Four passes at field resolution. The mask goes into scratch A, the horizontal blur runs from A
// to B, and the vertical blur runs from B back to A. Stabilisation then blends A with the newest
// mask field into the next member. Scratch A is reused, so the vertical blur must finish before
// stabilisation reads it.
void FramePipeline::runMaskField(const FrameSetup& setup) {
    const float texelU = 1.0f / static_cast<float>(kFieldWidth);
    // With a field height of 90, for example, the vertical texel is 1/90.
    const float texelV = 1.0f / static_cast<float>(fieldHeight_);
    const ffgl::ScreenQuad& quad = effect_.Quad();

    runPass({"mask",
             maskProgram_,
             {{"inputTexture", setup.frameInput}},
             maskScratchA_,
             {uniformVec2("maxUV", setup.maxU, setup.maxV), uniformVec2("fieldTexel", texelU, texelV),
              uniformFloat("maskMode", setup.maskMode), uniformFloat("lumaKey", setup.lumaKey)}},
            quad);
    runPass({"horizontal blur",
             blurProgram_,
             {{"src", maskScratchA_.texture()}},
             maskScratchB_,
             {uniformVec2("dir", texelU, 0.0f), uniformFloat("passIndex", 0.0f)}},
            quad);
    runPass({"vertical blur",
             blurProgram_,
             {{"src", maskScratchB_.texture()}},
             maskScratchA_,
             {uniformVec2("dir", 0.0f, texelV), uniformFloat("passIndex", 1.0f)}},
            quad);
    runPass({"mask stabilisation",
             maskStabProgram_,
             {{"curTex", maskScratchA_.texture()}, {"prevTex", maskFieldPair_.newest().texture()}},
             maskFieldPair_.next(),
             {uniformFloat("amin", maskStabilisationMinimumBlend(setup.edgeSmooth, frameDt_)),
              uniformFloat("warm", maskWarm_.warm())}},
            quad);
    // Flipping makes this frame's result the newest field; countDrawn() then moves the warm-up on
    // by one drawn frame.
    maskFieldPair_.flip();
    maskWarm_.countDrawn();
}

}  // namespace orin
