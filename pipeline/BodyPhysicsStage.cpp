#include "pipeline/BodyPhysicsStage.h"

#include "ffgl/ScopedBindings.h"
#include "pipeline/FieldProgram.h"
#include "pipeline_glsl.h"

namespace orin {

bool BodyPhysicsStage::init() {
    if (!compileFieldProgram(program_, glsl::physics, "physics", {"fieldTex", "physTex", "physVTex"})) return false;
    uniforms_.fieldTexel = program_.uniform("fieldTexel");
    uniforms_.dt = program_.uniform("dt");
    uniforms_.warm = program_.uniform("warm");
    uniforms_.inertia = program_.uniform("inertia");
    return true;
}

bool BodyPhysicsStage::allocate(int width, int height) {
    releaseFramebuffers();
    if (!physics_.allocate(width, height)) return false;
    const ffgl::RenderTarget* members[2][2] = {
        {&physics_.newest(kSpringVelocityLayer), &physics_.newest(kPhysicsLayer)},
        {&physics_.next(kSpringVelocityLayer), &physics_.next(kPhysicsLayer)}};
    for (int member = 0; member < 2; ++member) {
        MultipleTargets& both = both_[member];
        glGenFramebuffers(1, &both.framebuffer);
        GLenum status = GL_FRAMEBUFFER_UNSUPPORTED;
        {
            ffgl::ScopedFramebufferBinding binding(both.framebuffer);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   members[member][kSpringVelocityLayer]->texture(), 0);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D,
                                   members[member][kPhysicsLayer]->texture(), 0);
            static constexpr GLenum kDrawBuffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
            glDrawBuffers(2, kDrawBuffers);
            status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        }
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            releaseFramebuffers();
            physics_.release();
            return false;
        }
        both.width = width;
        both.height = height;
        springTexture_[member] = members[member][kSpringVelocityLayer]->texture();
    }
    return true;
}

void BodyPhysicsStage::releaseFramebuffers() {
    for (MultipleTargets& both : both_) {
        if (both.framebuffer) glDeleteFramebuffers(1, &both.framebuffer);
        both = MultipleTargets{};
    }
    springTexture_ = {};
}

void BodyPhysicsStage::release() {
    program_.release();
    releaseFramebuffers();
    physics_.release();
}

void BodyPhysicsStage::run(const Frame& frame, const ffgl::RenderTarget& maskField, float frameDt,
                           PassRunner& passes) {
    const float warm = physics_.warmUp.warm();
    // Both layers' next members, written together.
    const MultipleTargets& next =
        both_[physics_.next(kSpringVelocityLayer).texture() == springTexture_[0] ? 0 : 1];
    passes.run({"physics",
                program_,
                {{0, maskField.texture()},
                 {1, physics_.newest(kPhysicsLayer).texture()},
                 {2, physics_.newest(kSpringVelocityLayer).texture()}},
                PassTarget::into(next),
                {{uniforms_.fieldTexel, frame.fieldTexelU, frame.fieldTexelV},
                 {uniforms_.dt, frameDt},
                 {uniforms_.warm, warm},
                 {uniforms_.inertia, frame.parameters.inertia}}});
    physics_.advance();
}

}  // namespace orin
