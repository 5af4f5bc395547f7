#include "pipeline/FramePipeline.h"

#include "diagnostics/PassTimer.h"
#include "framework/FXBase.h"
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
    setup.edgeSmooth = effect_.param("Edge_Smooth", 0.8f);
    bool reveal = false;
    if (effect_.config().motionRevealEnabled)
        reveal = effect_.param("Motion_Mode", 0.0f) > 0.5f && effect_.param("Motion", 1.0f) > 0.001f;
    const bool scopePerson = effect_.param("Scope", 1.0f) >= 0.5f;
    if ((scopePerson && setup.edgeSmooth > 0.001f) || reveal) {
        runStabilisationStage(setup, reveal);
    } else {
        stabActive_ = false;
        revealActive_ = false;
    }

    // "fields": mask, motion, frame delta, body physics.
    passTimerBegin(kBracketFields);
    runMaskField(setup);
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
// "fields": motion field and body physics. Their targets are allocated and
// cleared with the fields and bound in the main pass; the passes that fill
// them join here.

void FramePipeline::runMotionField(const FrameSetup&) {}

void FramePipeline::runBodyPhysics(const FrameSetup&, float) {}

}  // namespace orin
