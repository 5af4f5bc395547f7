#include "pipeline/FramePipeline.h"

#include <algorithm>
#include <optional>

#include "diagnostics/PassTimer.h"
#include "ffgl/ScopedBindings.h"
#include "framework/FXBase.h"
#include "pipeline/Pass.h"
#include "pipeline_glsl.h"

namespace orin {

// ---------------------------------------------------------------------------
// Ping-pong pairs

bool PingPongPair::create(int width, int height, GLenum format) {
    return members[0].create(width, height, format) && members[1].create(width, height, format);
}

void PingPongPair::clear() const {
    members[0].clear();
    members[1].clear();
}

void PingPongPair::release() {
    members[0].release();
    members[1].release();
}

// ---------------------------------------------------------------------------
// GL initialisation and release

FramePipeline::FramePipeline(FXBase& effect) : effect_(effect) {}

FramePipeline::~FramePipeline() = default;

ffgl::FFResult FramePipeline::initGL() {
    const char* vertex = glsl::field_vertex;
    struct ProgramSource {
        ffgl::ShaderProgram& program;
        const char* fragment;
        const char* label;
    };
    // Compiled in this order; the first failure fails initialisation (the
    // SDK then releases everything through releaseGL).
    const ProgramSource programs[] = {
        {maskProgram_, glsl::mask, "mask"},
        {blurProgram_, glsl::blur, "blur"},
        {inputStabProgram_, glsl::input_stab, "input stabilisation"},
        {maskStabProgram_, glsl::mask_stab, "mask stabilisation"},
    };
    for (const ProgramSource& source : programs)
        if (!source.program.compile(vertex, source.fragment, source.label)) return ffgl::FF_FAIL;

    if (!emptyTexture_.create(1, 1, GL_RGBA8)) return ffgl::FF_FAIL;
    emptyTexture_.clear();
    return ffgl::FF_SUCCESS;
}

void FramePipeline::releaseGL() {
    for (ffgl::ShaderProgram* program :
         {&maskProgram_, &blurProgram_, &inputStabProgram_, &maskStabProgram_, &revealProgram_, &blitProgram_})
        program->release();
    for (ffgl::RenderTarget* target : {&maskScratchA_, &maskScratchB_, &inertiaTarget_, &emptyTexture_})
        target->release();
    for (PingPongPair* pair : {&maskFieldPair_, &motionFieldPair_, &physVPair_, &physPair_, &stabPair_, &revealPair_})
        pair->release();
    ReleaseSceneTarget(sceneSlot_);
    perfLog_.releaseGL();

    fieldHeight_ = 0;
    stabWidth_ = stabHeight_ = 0;
    sceneWidth_ = sceneHeight_ = 0;
    stabActive_ = false;
    revealActive_ = false;
    revealProgramFailed_ = false;
    blitProgramFailed_ = false;
}

// ---------------------------------------------------------------------------
// The frame

ffgl::FFResult FramePipeline::render(const ffgl::ProcessOpenGLStruct& frame) {
    if (frame.numInputTextures == 0 || !frame.inputTextures || !frame.inputTextures[0]) return ffgl::FF_FAIL;
    const ffgl::FFGLTextureStruct& input = *frame.inputTextures[0];
    if (input.HardwareWidth == 0 || input.HardwareHeight == 0 || input.Handle == 0) return ffgl::FF_FAIL;

    const ffgl::FFGLViewportStruct& viewport = effect_.currentViewport();
    if (!ensureFieldTargets(fieldHeightFor(static_cast<int>(viewport.width), static_cast<int>(viewport.height))))
        return ffgl::FF_FAIL;

    FrameSetup setup;
    setup.hostInput = input.Handle;
    setup.frameInput = input.Handle;
    setup.inputHardwareWidth = static_cast<int>(input.HardwareWidth);
    setup.inputHardwareHeight = static_cast<int>(input.HardwareHeight);
    setup.maxU = static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth);
    setup.maxV = static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight);
    setup.maskMode = effect_.param("Mask_Source", 0.0f);
    if (effect_.param("Scope", 1.0f) < 0.5f) setup.maskMode = 2.0f;  // full frame
    setup.lumaKey = effect_.param("Luma_Key", 0.12f);
    glGetIntegerv(GL_VIEWPORT, setup.hostViewport);
    perfLog_.frameBegin();
    setup.renderScale = renderScaleFor(effect_.param("Render_Scale", 0.0f), setup.hostViewport[2], setup.hostViewport[3]);
    setup.scaledWidth = scaledDimension(setup.hostViewport[2], setup.renderScale);
    setup.scaledHeight = scaledDimension(setup.hostViewport[3], setup.renderScale);
    setup.bigOutput = isBigOutput(effect_.config().genericInertia, setup.scaledWidth, setup.scaledHeight);

    // "stab": input stabilisation and motion-reveal history.
    passTimerBegin(kBracketStab);
    const float edgeSmooth = effect_.param("Edge_Smooth", 0.8f);
    bool reveal = false;
    if (effect_.config().motionRevealEnabled)
        reveal = effect_.param("Motion_Mode", 0.0f) > 0.5f && effect_.param("Motion", 1.0f) > 0.001f;
    const bool scopePerson = effect_.param("Scope", 1.0f) >= 0.5f;
    if ((scopePerson && edgeSmooth > 0.001f) || reveal) {
        runStabilisationStage(setup, reveal);
    } else {
        stabActive_ = false;
        revealActive_ = false;
    }

    // "fields": mask, motion, frame delta, body physics.
    passTimerBegin(kBracketFields);
    runMaskField(setup, edgeSmooth);
    if (effect_.config().motionFieldEnabled) runMotionField(setup);
    frameDt_ = advanceFrameDelta(lastPhysTime_, effect_.HostTime());
    runBodyPhysics(setup, effect_.param("Inertia", 1.0f));
    restoreViewport(setup);
    effect_.OnFieldsReady();

    // Three brackets that hold no pass in this plugin; their near-zero times
    // still show in the pass-time line.
    passTimerBegin(kBracketHist);
    passTimerBegin(kBracketPre);
    passTimerBegin(kBracketState);

    // "main": the effect itself.
    passTimerBegin(kBracketMain);
    const MainTarget mainTarget = prepareMainTarget(setup);
    runMainPass(setup, mainTarget);
    restoreViewport(setup);

    passTimerBegin(kBracketBlit);
    if (mainTarget == MainTarget::SceneTarget) runUpscalingBlit(setup);

    // "debris": the particle layer joins here.
    passTimerBegin(kBracketDebris);

    passTimerEndFrame();
    perfLog_.frameEnd(setup.hostViewport[2], setup.hostViewport[3], setup.renderScale);
    return ffgl::FF_SUCCESS;
}

void FramePipeline::restoreViewport(const FrameSetup& setup) const {
    glViewport(setup.hostViewport[0], setup.hostViewport[1], setup.hostViewport[2], setup.hostViewport[3]);
}

// ---------------------------------------------------------------------------
// Field targets

bool FramePipeline::ensureFieldTargets(int height) {
    const FXConfig& config = effect_.config();
    const bool allExist = maskScratchA_.ready() && maskScratchB_.ready() && maskFieldPair_.ready() &&
                          (!config.motionFieldEnabled || motionFieldPair_.ready()) && physPair_.ready() &&
                          physVPair_.ready() && (!config.genericInertia || inertiaTarget_.ready());
    if (fieldHeight_ == height && allExist) return true;

    const int width = kFieldWidth;
    if (!maskScratchA_.create(width, height, GL_RGBA16F) || !maskScratchB_.create(width, height, GL_RGBA16F) ||
        !maskFieldPair_.create(width, height, GL_RGBA16F))
        return false;
    fieldHeight_ = height;
    maskWarm_.arm();

    if (config.motionFieldEnabled) {
        if (!motionFieldPair_.create(width, height, GL_RGBA16F)) return false;
        motionFieldPair_.clear();
        motionWarm_.arm();
    }

    if (!physPair_.members[0].create(width, height, GL_RGBA16F) ||
        !physVPair_.members[0].create(width, height, GL_RGBA16F))
        return false;
    if (config.genericInertia && !inertiaTarget_.create(width, height, GL_RGBA16F)) return false;
    physPair_.members[0].clear();
    physVPair_.members[0].clear();
    if (!physPair_.members[1].create(width, height, GL_RGBA16F) ||
        !physVPair_.members[1].create(width, height, GL_RGBA16F))
        return false;
    physPair_.members[1].clear();
    physVPair_.members[1].clear();
    physWarm_.arm();
    lastPhysTime_ = -1.0;
    return true;
}

// ---------------------------------------------------------------------------
// "stab": input stabilisation

void FramePipeline::runStabilisationStage(FrameSetup& setup, bool reveal) {
    if (!stabActive_) {
        stabWarm_.arm();
        revealWarm_.arm();
    }
    if (reveal && !revealActive_) revealWarm_.arm();
    stabActive_ = true;
    revealActive_ = reveal;

    int width = std::max(1, setup.inputHardwareWidth);
    int height = std::max(1, setup.inputHardwareHeight);
    if (usesReducedScale(setup.renderScale)) {
        width = std::min(width, setup.scaledWidth);
        height = std::min(height, setup.scaledHeight);
    }
    if (width != stabWidth_ || height != stabHeight_ || !stabPair_.ready()) {
        revealPair_.release();
        stabWarm_.arm();
        revealWarm_.arm();
        if (!stabPair_.create(width, height, GL_RGBA8)) {
            // The host input feeds this frame; the next frame tries again.
            stabPair_.release();
            stabWidth_ = stabHeight_ = 0;
            return;
        }
        stabWidth_ = width;
        stabHeight_ = height;
    }
    const bool revealReady = reveal && ensureRevealResources();

    const float edgeSmooth = effect_.param("Edge_Smooth", 0.8f);
    runPass({"input stabilisation",
             inputStabProgram_,
             {{"inputTexture", setup.hostInput}, {"prevTex", stabPair_.newest().texture()}},
             stabPair_.next(),
             {uniformFloat("amin", stabilisationMinimumBlend(edgeSmooth, frameDt_)),
              uniformFloat("warm", stabWarm_.warm())}},
            effect_.Quad());
    stabPair_.flip();
    stabWarm_.countDrawn();

    // Every later pass samples the stabilised copy; maxUV stays the host's,
    // because the copy spans the host texture's whole allocated area.
    setup.frameInput = stabPair_.newest().texture();

    if (revealReady) runRevealHistory();
}

bool FramePipeline::ensureRevealResources() {
    if (!revealProgram_.ready() && !revealProgramFailed_) {
        if (!revealProgram_.compile(glsl::field_vertex, glsl::reveal_history, "reveal history"))
            revealProgramFailed_ = true;  // motion reveal stays off until GL release
    }
    if (!revealProgram_.ready()) return false;
    if (!revealPair_.ready()) {
        revealWarm_.arm();
        if (!revealPair_.create(stabWidth_, stabHeight_, GL_RGBA8)) {
            revealPair_.release();  // skipped this frame; the next frame tries again
            return false;
        }
    }
    return true;
}

// Compares this frame's stabilised input with the previous one. Runs after
// the stabilisation pass has flipped its pair: newest is this frame.
void FramePipeline::runRevealHistory() {
    const float warm = revealWarm_.warm() > 0.5f && stabWarm_.warm() > 0.5f ? 1.0f : 0.0f;
    runPass({"reveal history",
             revealProgram_,
             {{"curTex", stabPair_.newest().texture()},
              {"prevTex", stabPair_.next().texture()},
              {"histTex", revealPair_.newest().texture()}},
             revealPair_.next(),
             {uniformVec2("texel", 1.0f / static_cast<float>(stabWidth_), 1.0f / static_cast<float>(stabHeight_)),
              uniformFloat("thr", 0.14f - 0.11f * effect_.param("Motion_Sens", 0.6f)),
              uniformFloat("decay", motionDecayPerFrame(effect_.param("Motion_Decay", 0.92f), frameDt_)),
              uniformFloat("warm", warm)}},
            effect_.Quad());
    revealPair_.flip();
    revealWarm_.countDrawn();
}

// ---------------------------------------------------------------------------
// "fields": mask field

void FramePipeline::runMaskField(const FrameSetup& setup, float edgeSmooth) {
    const float texelU = 1.0f / static_cast<float>(kFieldWidth);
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
             {uniformFloat("amin", maskStabilisationMinimumBlend(edgeSmooth, frameDt_)),
              uniformFloat("warm", maskWarm_.warm())}},
            quad);
    maskFieldPair_.flip();
    maskWarm_.countDrawn();
}

// ---------------------------------------------------------------------------
// "fields": motion field and body physics. Their targets are allocated and
// cleared with the fields and bound in the main pass; the passes that fill
// them join here.

void FramePipeline::runMotionField(const FrameSetup&) {}

void FramePipeline::runBodyPhysics(const FrameSetup&, float) {}

// ---------------------------------------------------------------------------
// "main": target choice, main pass, upscaling blit

bool FramePipeline::ensureBlitProgram() {
    if (blitProgram_.ready()) return true;
    if (blitProgramFailed_) return false;
    if (!blitProgram_.compile(glsl::field_vertex, glsl::blit, "blit")) blitProgramFailed_ = true;
    return blitProgram_.ready();
}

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
    std::optional<ffgl::ScopedFramebufferBinding> offscreen;
    if (scene) {
        offscreen.emplace(scene->framebuffer());
        glViewport(0, 0, scene->width(), scene->height());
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
    for (const UnitBinding& binding : bindings) {
        if (!binding.texture) continue;
        glActiveTexture(GL_TEXTURE0 + binding.unit);
        glBindTexture(GL_TEXTURE_2D, binding.texture);
    }
    for (const UnitBinding& binding : bindings) {
        if (!binding.sampler) continue;
        program.setInt(binding.sampler, static_cast<int>(binding.texture ? binding.unit : kEmptyUnit));
    }
    for (const char* reserved : {"stateTex", "preTex", "echoTex0", "echoTex1", "echoTex2", "echoTex3"})
        program.setInt(reserved, static_cast<int>(kEmptyUnit));

    program.setVec2("maxUV", setup.maxU, setup.maxV);
    program.setVec2("fieldTexel", 1.0f / static_cast<float>(kFieldWidth), 1.0f / static_cast<float>(fieldHeight_));
    if (scene) program.setVec2("resolution", static_cast<float>(scene->width()), static_cast<float>(scene->height()));
    program.setFloat("beatClock", barClock_.advance(effect_.BarPhase()));
    if (config.genericInertia) program.setFloat("fxInertiaPre", inertiaBound ? 1.0f : 0.0f);

    effect_.OnBeforeMainDraw();
    effect_.Quad().draw();
    effect_.OnAfterMainDraw();

    for (const UnitBinding& binding : bindings) {
        if (!binding.texture) continue;
        glActiveTexture(GL_TEXTURE0 + binding.unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
}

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
