/*
 * Updates the motion field with one pass per frame that reads the host input and the field's
 * previous result and writes the field's other member. The field flips after the draw, so
 * motionField() then presents this frame's result as newest.
 */
#include "pipeline/MotionFieldStage.h"

#include "pipeline/FieldProgram.h"
#include "pipeline_glsl.h"

namespace orin {

bool MotionFieldStage::init() {
    // Samplers are named in unit order, input on unit 0 and previous field on unit 1, matching the
    // texture list in run().
    if (!compileFieldProgram(program_, glsl::motion, "motion", {"inputTexture", "prevTex"})) return false;
    uniforms_.maxUV = program_.uniform("maxUV");
    uniforms_.fieldTexel = program_.uniform("fieldTexel");
    uniforms_.sens = program_.uniform("sens");
    uniforms_.decay = program_.uniform("decay");
    uniforms_.warm = program_.uniform("warm");
    return true;
}

void MotionFieldStage::release() {
    program_.release();
    motionField_.release();
}

void MotionFieldStage::run(const Frame& frame, float frameDt, PassRunner& passes) {
    // warm is read before advance() counts this frame, so the first frames after an allocation
    // still see the warm-up.
    passes.run({"motion",
                program_,
                {{0, frame.input}, {1, motionField_.newest().texture()}},
                PassTarget::into(motionField_.next()),
                {{uniforms_.maxUV, frame.maxU, frame.maxV},
                 {uniforms_.fieldTexel, frame.fieldTexelU, frame.fieldTexelV},
                 {uniforms_.sens, frame.parameters.motionSens},
                 {uniforms_.decay, motionDecayPerFrame(frame.parameters.motionDecay, frameDt)},
                 {uniforms_.warm, motionField_.warmUp.warm()}}});
    motionField_.advance();
}

}  // namespace orin
