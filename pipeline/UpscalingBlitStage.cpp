/*
 * Compiles the blit program on demand and draws the scene target's texture, as the program's one
 * input, into the host framebuffer through the pass runner.
 */
#include "pipeline/UpscalingBlitStage.h"

#include "pipeline/FieldProgram.h"
#include "pipeline_glsl.h"

namespace orin {

bool UpscalingBlitStage::ensureProgram() {
    // After one failed compile, no retry happens until release() clears the flag.
    if (!program_.ready() && !programFailed_)
        programFailed_ = !compileFieldProgram(program_, glsl::blit, "blit", {"src"});
    return program_.ready();
}

void UpscalingBlitStage::release() {
    program_.release();
    programFailed_ = false;
}

void UpscalingBlitStage::run(const ffgl::RenderTarget& scene, PassRunner& passes) {
    passes.run({"upscaling blit", program_, {{0, scene.texture()}}, PassTarget::hostFramebuffer(), {}});
}

}  // namespace orin
