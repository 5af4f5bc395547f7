/*
 * Compiles the physics program, allocates a two-member temporal pair holding two layers with one
 * multi-target framebuffer per member, and each frame draws one pass that reads the newest members
 * and writes the next one. init must succeed before run, and allocate must succeed before run
 * draws into the framebuffers. release drops the program and the targets together, while
 * releaseTargets drops only the targets, so a failed allocation keeps the compiled program.
 */
#include "pipeline/BodyPhysicsStage.h"

#include "pipeline/FieldProgram.h"
#include "pipeline_glsl.h"

namespace orin {

bool BodyPhysicsStage::init() {
    // Sampler units 0, 1, 2 follow this list's order, and run binds its textures on those units:
    // mask field, physics layer, spring-velocity layer.
    if (!compileFieldProgram(program_, glsl::physics, "physics", {"fieldTex", "physTex", "physVTex"})) return false;
    uniforms_.fieldTexel = program_.uniform("fieldTexel");
    uniforms_.dt = program_.uniform("dt");
    uniforms_.warm = program_.uniform("warm");
    uniforms_.inertia = program_.uniform("inertia");
    return true;
}

bool BodyPhysicsStage::allocate(int width, int height) {
    if (!physics_.allocate(width, height)) return false;
    for (int member = 0; member < 2; ++member) {
        static_assert(kSpringVelocityLayer == 0 && kPhysicsLayer == 1, "attachment k is the shader's output k");
        if (!bothLayers_[member].create({&physics_.member(kSpringVelocityLayer, member),
                                         &physics_.member(kPhysicsLayer, member)})) {
            // The frame sits out and the next one allocates again; the
            // program stays until GL release.
            releaseTargets();
            return false;
        }
    }
    return true;
}

void BodyPhysicsStage::release() {
    program_.release();
    releaseTargets();
}

void BodyPhysicsStage::releaseTargets() {
    for (ffgl::MultiTargetFramebuffer& framebuffer : bothLayers_) framebuffer.release();
    physics_.release();
}

void BodyPhysicsStage::run(const Frame& frame, const ffgl::RenderTarget& maskField, float frameDt,
                           PassRunner& passes) {
    // Reads the newest member of each layer and draws into the framebuffer for the member
    // nextMember() names, writing both layers with one draw.
    passes.run({"physics",
                program_,
                {{0, maskField.texture()},
                 {1, physics_.newest(kPhysicsLayer).texture()},
                 {2, physics_.newest(kSpringVelocityLayer).texture()}},
                PassTarget::intoAll(bothLayers_[physics_.nextMember()]),
                {{uniforms_.fieldTexel, frame.fieldTexelU, frame.fieldTexelV},
                 {uniforms_.dt, frameDt},
                 {uniforms_.warm, physics_.warmUp.warm()},
                 {uniforms_.inertia, frame.parameters.inertia}}});
    // Flips both layers together, so physicsField() and springVelocity() now return what this pass
    // wrote.
    physics_.advance();
}

}  // namespace orin
