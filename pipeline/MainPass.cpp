// The main pass: where it draws, what it binds, and the upscaling blit.
#include "pipeline/FramePipeline.h"

#include <optional>

#include "ffgl/ScopedBindings.h"
#include "framework/FXBase.h"
#include "pipeline_glsl.h"

namespace orin {

// A failed compile sets the latch, so later frames return false at once instead of compiling again
// each frame.
bool FramePipeline::ensureBlitProgram() {
    if (blitProgram_.ready()) return true;
    if (blitProgramFailed_) return false;
    if (!blitProgram_.compile(glsl::field_vertex, glsl::blit, "blit")) blitProgramFailed_ = true;
    return blitProgram_.ready();
}

// At reduced scale the pass goes offscreen only when both the blit and a scene target of the
// scaled size are available. Otherwise the size is recorded as 0 x 0 and the frame falls back to
// full size in the host framebuffer.
MainTarget FramePipeline::prepareMainTarget(const FrameSetup& setup) {
    if (usesReducedScale(setup.renderScale)) {
        if (ensureBlitProgram() && AcquireSceneTarget(sceneSlot_, setup.scaledWidth, setup.scaledHeight)) {
            sceneWidth_ = setup.scaledWidth;
            sceneHeight_ = setup.scaledHeight;
            return MainTarget::SceneTarget;
        }
        sceneWidth_ = sceneHeight_ = 0;
    }
    return MainTarget::HostFramebuffer;
}

void FramePipeline::runMainPass(const FrameSetup& setup, MainTarget target) {
    const FXConfig& config = effect_.config();
    const ffgl::ShaderProgram& program = effect_.MainProgram();
    const GLuint empty = emptyTexture_.texture();

    // The scene target is bound (and cleared) for the whole pass; drawing
    // into the host framebuffer uses the host's bindings and viewport as is.
    const ffgl::RenderTarget* scene = target == MainTarget::SceneTarget ? sceneSlot_.target() : nullptr;
    // Held in an optional so the framebuffer binding is scoped to the whole pass only when drawing
    // offscreen.
    std::optional<ffgl::ScopedFramebufferBinding> offscreen;
    if (scene) {
        offscreen.emplace(scene->framebuffer());
        glViewport(0, 0, scene->width(), scene->height());
        // Cleared to transparent so the pass starts from no earlier contents of the target.
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    ffgl::ScopedProgramBinding programBinding(program.id());
    struct UnitBinding {
        GLuint unit;
        const char* sampler;
        GLuint texture;
    };
    // Samplers the main program declares but that have nothing to read this
    // frame read a 1x1 transparent texture on a unit of their own rather
    // than whatever sits on unit 0.
    constexpr GLuint kEmptyUnit = 7;
    // Reveal and inertia are bound only when configured and their target exists; a zero texture
    // below sends that sampler to kEmptyUnit.
    const bool revealBound = config.motionRevealEnabled && revealPair_.newest().ready();
    const bool inertiaBound = config.genericInertia && setup.bigOutput && inertiaTarget_.ready();
    const UnitBinding bindings[] = {
        {0, "inputTexture", setup.frameInput},
        {1, "maskField", maskFieldPair_.newest().texture()},
        {3, "motionField", config.motionFieldEnabled ? motionFieldPair_.newest().texture() : 0},
        {5, "physField", physPair_.newest().texture()},
        {6, "revealField", revealBound ? revealPair_.newest().texture() : 0},
        {15, "inertiaField", inertiaBound ? inertiaTarget_.texture() : 0},
        {kEmptyUnit, nullptr, empty},
    };
    // The first loop binds textures only for non-zero entries. The second loop points each named
    // sampler at its unit or at the empty unit; the empty entry has no sampler name, so it is only
    // bound.
    for (const UnitBinding& binding : bindings) {
        if (!binding.texture) continue;
        glActiveTexture(GL_TEXTURE0 + binding.unit);
        glBindTexture(GL_TEXTURE_2D, binding.texture);
    }
    for (const UnitBinding& binding : bindings) {
        if (!binding.sampler) continue;
        program.setInt(binding.sampler, static_cast<int>(binding.texture ? binding.unit : kEmptyUnit));
    }
    // These sampler names always read the empty texture.
    for (const char* reserved : {"stateTex", "preTex", "echoTex0", "echoTex1", "echoTex2", "echoTex3"})
        program.setInt(reserved, static_cast<int>(kEmptyUnit));

    program.setVec2("maxUV", setup.maxU, setup.maxV);
    program.setVec2("fieldTexel", 1.0f / static_cast<float>(kFieldWidth), 1.0f / static_cast<float>(fieldHeight_));
    // Only offscreen; on the host framebuffer, whatever resolution value the program already holds
    // stays.
    if (scene) program.setVec2("resolution", static_cast<float>(scene->width()), static_cast<float>(scene->height()));
    program.setFloat("beatClock", barClock_.advance(effect_.BarPhase()));
    // The value is 1 only when the inertia field is actually bound, so the program does not read
    // the empty texture as displacement.
    if (config.genericInertia) program.setFloat("fxInertiaPre", inertiaBound ? 1.0f : 0.0f);

    effect_.OnBeforeMainDraw();
    effect_.Quad().draw();
    effect_.OnAfterMainDraw();

    // Unbinds just the units bound above, then leaves unit 0 active.
    for (const UnitBinding& binding : bindings) {
        if (!binding.texture) continue;
        glActiveTexture(GL_TEXTURE0 + binding.unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

// Stretches the scene texture, sampled on unit 0, over whatever framebuffer is bound using the
// effect's quad. Without a held scene target it draws nothing; the scoped bindings restore
// program, unit and texture afterwards.
void FramePipeline::runUpscalingBlit(const FrameSetup&) {
    const ffgl::RenderTarget* scene = sceneSlot_.target();
    if (!scene) return;
    ffgl::ScopedProgramBinding programBinding(blitProgram_.id());
    blitProgram_.setInt("src", 0);
    {
        ffgl::ScopedSamplerActivation unit(0);
        ffgl::Scoped2DTextureBinding texture(scene->texture());
        effect_.Quad().draw();
    }
}

}  // namespace orin
