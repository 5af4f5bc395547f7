/*
 * Compiles the inertia program once and allocates one cleared half-float target at field size. On
 * qualifying frames it runs one pass that reads the physics field, writes that target and passes
 * the output's height-to-width ratio.
 */
#include "pipeline/InertiaStage.h"

#include <algorithm>

#include "pipeline/FieldProgram.h"
#include "pipeline_glsl.h"

namespace orin {

bool InertiaStage::init() {
    if (!compileFieldProgram(program_, glsl::inertia, "inertia", {"physTex"})) return false;
    aspYX_ = program_.uniform("aspYX");
    return true;
}

bool InertiaStage::allocate(int width, int height) {
    if (!inertia_.create(width, height, GL_RGBA16F)) return false;
    inertia_.clear();
    return true;
}

void InertiaStage::release() {
    program_.release();
    inertia_.release();
}

void InertiaStage::run(const Frame& frame, const ffgl::RenderTarget& physicsField, PassRunner& passes) {
    // The negated comparison also skips the pass when inertia is NaN, not just when it is zero or
    // negative.
    if (!frame.bigOutput || !(frame.parameters.inertia > 0.0f)) return;
    // The ratio is height over width, for example 2160 / 3840 = 0.5625; a zero width is divided as
    // 1.
    const float aspYX =
        static_cast<float>(frame.hostViewport.height) / static_cast<float>(std::max(1, frame.hostViewport.width));
    passes.run({"inertia", program_, {{0, physicsField.texture()}}, PassTarget::into(inertia_), {{aspYX_, aspYX}}});
}

}  // namespace orin
