/*
 * Compiles the mask stabilisation program and runs it once per frame. Each run blends this frame's
 * mask with the newest mask field into the next member, then advances so that result becomes
 * newest.
 */
#include "pipeline/MaskStabilisationStage.h"

#include "pipeline/FieldProgram.h"
#include "pipeline_glsl.h"

namespace orin {

bool MaskStabilisationStage::init() {
    if (!compileFieldProgram(program_, glsl::mask_stab, "mask stabilisation", {"curTex", "prevTex"})) return false;
    uniforms_.amin = program_.uniform("amin");
    uniforms_.warm = program_.uniform("warm");
    return true;
}

void MaskStabilisationStage::release() {
    program_.release();
    maskField_.release();
}

void MaskStabilisationStage::run(const Frame& frame, const ffgl::RenderTarget& mask, float frameDt,
                                 PassRunner& passes) {
    passes.run({"mask stabilisation",
                program_,
                {{0, mask.texture()}, {1, maskField_.newest().texture()}},
                PassTarget::into(maskField_.next()),
                {{uniforms_.amin, maskStabilisationMinimumBlend(frame.parameters.edgeSmooth, frameDt)},
                 {uniforms_.warm, maskField_.warmUp.warm()}}});
    // Without advancing, the next frame would blend against the older member instead of this
    // result.
    maskField_.advance();
}

}  // namespace orin
