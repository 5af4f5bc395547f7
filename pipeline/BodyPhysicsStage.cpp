#include "pipeline/BodyPhysicsStage.h"

#include "pipeline/FieldProgram.h"
#include "pipeline_glsl.h"

namespace orin {

bool BodyPhysicsStage::init() {
    if (!compileFieldProgram(program_, glsl::physics, "physics", {"fieldTex", "physTex", "physVTex"})) return false;
    uniforms_.fieldTexel = program_.uniform("fieldTexel");
    uniforms_.dt = program_.uniform("dt");
    uniforms_.warm = program_.uniform("warm");
    uniforms_.inertia = program_.uniform("inertia");
    uniforms_.stage = program_.uniform("stage");
    return true;
}

void BodyPhysicsStage::release() {
    program_.release();
    physics_.release();
}

void BodyPhysicsStage::run(const Frame& frame, const ffgl::RenderTarget& maskField, float frameDt,
                           PassRunner& passes) {
    const float warm = physics_.warmUp.warm();
    struct Draw {
        const char* name;
        int layer;
        float stage;
    };
    const Draw draws[] = {{"physics: spring velocity", kSpringVelocityLayer, 0.0f},
                          {"physics: velocity and displacement", kPhysicsLayer, 1.0f}};
    for (const Draw& draw : draws) {
        passes.run({draw.name,
                    program_,
                    {{0, maskField.texture()},
                     {1, physics_.newest(kPhysicsLayer).texture()},
                     {2, physics_.newest(kSpringVelocityLayer).texture()}},
                    PassTarget::into(physics_.next(draw.layer)),
                    {{uniforms_.fieldTexel, frame.fieldTexelU, frame.fieldTexelV},
                     {uniforms_.dt, frameDt},
                     {uniforms_.warm, warm},
                     {uniforms_.inertia, frame.parameters.inertia},
                     {uniforms_.stage, draw.stage}}});
    }
    physics_.advance();
}

}  // namespace orin
