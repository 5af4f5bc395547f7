/*
 * Builds the mask field in three passes over two scratch targets of the field size. The mask
 * program samples the frame's input into scratch A. A horizontal blur copies A into B, and a
 * vertical blur brings B back into A, where result() reads it. init() must succeed before run()
 * can draw anything.
 */
#include "pipeline/MaskStage.h"

#include "pipeline/FieldProgram.h"
#include "pipeline_glsl.h"

namespace orin {

bool MaskStage::init() {
    // Stops at the first program that fails to compile; uniform handles are looked up only on a
    // compiled program.
    if (!compileFieldProgram(maskProgram_, glsl::mask, "mask", {"inputTexture"})) return false;
    mask_.maxUV = maskProgram_.uniform("maxUV");
    mask_.fieldTexel = maskProgram_.uniform("fieldTexel");
    mask_.maskMode = maskProgram_.uniform("maskMode");
    mask_.lumaKey = maskProgram_.uniform("lumaKey");

    if (!compileFieldProgram(blurProgram_, glsl::blur, "blur", {"src"})) return false;
    blur_.dir = blurProgram_.uniform("dir");
    blur_.passIndex = blurProgram_.uniform("passIndex");
    return true;
}

bool MaskStage::allocate(int width, int height) {
    for (ffgl::RenderTarget* scratch : {&scratchA_, &scratchB_}) {
        if (!scratch->create(width, height, GL_RGBA16F)) return false;
        scratch->clear();  // nothing the frame allocates is ever read undefined
    }
    return true;
}

void MaskStage::release() {
    maskProgram_.release();
    blurProgram_.release();
    scratchA_.release();
    scratchB_.release();
}

void MaskStage::run(const Frame& frame, PassRunner& passes) {
    passes.run({"mask",
                maskProgram_,
                {{0, frame.input}},
                PassTarget::into(scratchA_),
                {{mask_.maxUV, frame.maxU, frame.maxV},
                 {mask_.fieldTexel, frame.fieldTexelU, frame.fieldTexelV},
                 {mask_.maskMode, frame.maskMode},
                 {mask_.lumaKey, frame.parameters.lumaKey}}});
    // One blur program serves both directions: dir steps one field texel along u only, and
    // passIndex 0 marks the first pass.
    passes.run({"horizontal blur",
                blurProgram_,
                {{0, scratchA_.texture()}},
                PassTarget::into(scratchB_),
                {{blur_.dir, frame.fieldTexelU, 0.0f}, {blur_.passIndex, 0.0f}}});
    // Ending in scratch A is what makes result() hold the blurred output; passIndex 1 marks the
    // second pass.
    passes.run({"vertical blur",
                blurProgram_,
                {{0, scratchB_.texture()}},
                PassTarget::into(scratchA_),
                {{blur_.dir, 0.0f, frame.fieldTexelV}, {blur_.passIndex, 1.0f}}});
}

}  // namespace orin
