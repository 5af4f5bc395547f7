/*
 * Runs one frame of the effect over the stages it owns: compiling programs in registration order
 * at GL initialisation and allocating field targets in an order of their own. Each stage is
 * wrapped in a StageEntry of callbacks, so initGL, releaseGL and ensureFieldTargets treat all
 * stages alike, and an entry may name an EffectConfig flag it depends on, checked through
 * needed(). render runs the stages in dependency order: stabilised input, mask, mask
 * stabilisation, motion, physics, inertia, then the fieldsReady hook, the main pass, and either
 * the upscaling blit or the debris layer. Until initGL has set the quad, render returns false.
 */
#include "pipeline/FramePipeline.h"

#include <algorithm>
#include <utility>

#include "diagnostics/PassTimer.h"

namespace orin {

template <typename Stage>
FramePipeline::StageEntry FramePipeline::fieldStage(Stage& stage, bool EffectConfig::*onlyWith,
                                                    int allocationOrder) {
    StageEntry entry;
    entry.onlyWith = onlyWith;
    // The entry captures the stage by reference, so it is valid only while this pipeline lives;
    // field stages ignore the main program argument.
    entry.init = [&stage](const ffgl::ShaderProgram&) { return stage.init(); };
    entry.allocate = [&stage](int width, int height) { return stage.allocate(width, height); };
    entry.ready = [&stage] { return stage.ready(); };
    entry.release = [&stage] { stage.release(); };
    entry.allocationOrder = allocationOrder;
    return entry;
}

// allocate and ready stay empty, which keeps these entries out of the allocation order; init may
// be null too, as for the blit.
FramePipeline::StageEntry FramePipeline::stageWithoutFields(
    std::function<bool(const ffgl::ShaderProgram&)> init, std::function<void()> release) {
    StageEntry entry;
    entry.init = std::move(init);
    entry.release = std::move(release);
    return entry;
}

FramePipeline::FramePipeline(FrameHooks& hooks, DebrisLayer* debris) : hooks_(hooks), debris_(debris) {
    // In the order the programs compile at GL initialisation. Field targets
    // are allocated in an order of their own, fieldStage's last argument:
    // the mask field's scratch targets and history, then motion, physics and
    // inertia.
    stages_ = {
        fieldStage(mask_, nullptr, 0),
        fieldStage(motionField_, &EffectConfig::motionFieldEnabled, 2),
        fieldStage(bodyPhysics_, nullptr, 3),
        stageWithoutFields([this](const ffgl::ShaderProgram&) { return inputStabilisation_.init(); },
                           [this] { inputStabilisation_.release(); }),
        fieldStage(maskStabilisation_, nullptr, 1),
        fieldStage(inertia_, &EffectConfig::genericInertia, 4),
        stageWithoutFields([this](const ffgl::ShaderProgram& program) { return mainPass_.init(program, config_); },
                           [this] { mainPass_.release(); }),
        stageWithoutFields(nullptr, [this] { upscalingBlit_.release(); }),  // compiles on first need
    };
    // fieldTargetOrder_ points into stages_, so stages_ must not change size after this.
    for (const StageEntry& stage : stages_)
        if (stage.allocate) fieldTargetOrder_.push_back(&stage);
    // E.g. mask 0, motion 2, physics 3, mask stabilisation 1, inertia 4 sort into mask, mask
    // stabilisation, motion, physics, inertia.
    std::sort(fieldTargetOrder_.begin(), fieldTargetOrder_.end(),
              [](const StageEntry* a, const StageEntry* b) { return a->allocationOrder < b->allocationOrder; });
}

bool FramePipeline::initGL(const EffectConfig& config, const ffgl::ShaderProgram& mainProgram,
                           const ffgl::ScreenQuad& quad) {
    config_ = config;
    quad_ = &quad;
    // Pass names become debug groups only where a GL debugger can show them.
    GLint contextFlags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &contextFlags);
    // Labels need both the debug context flag and loaded debug-group functions; a non-debug
    // context skips them even when the functions exist.
    debugLabels_ = (contextFlags & GL_CONTEXT_FLAG_DEBUG_BIT) && glPushDebugGroup && glPopDebugGroup;

    // In registration order; the first failure fails initialisation.
    for (const StageEntry& stage : stages_)
        if (stage.init && needed(stage) && !stage.init(mainProgram)) return false;
    return true;
}

void FramePipeline::releaseGL() {
    // Every entry is released whatever the configuration or the init result, so each release must
    // cope with a stage that never initialised.
    for (const StageEntry& stage : stages_) stage.release();
    if (debris_) debris_->release();
    perfLog_.releaseGL();
    // A zero height makes the next ensureFieldTargets allocate everything again.
    fieldHeight_ = 0;
}

bool FramePipeline::render(const FrameInputs& inputs) {
    // Stored before the input checks, so a rejected frame still updates parameters_.
    parameters_ = inputs.parameters;
    const ffgl::FFGLTextureStruct* input = inputs.input;
    if (!quad_ || !input || input->HardwareWidth == 0 || input->HardwareHeight == 0 || input->Handle == 0)
        return false;
    PassRunner passes(*quad_, debugLabels_);
    // The field size follows the viewport the host last reported, not the current GL viewport; a
    // failed allocation skips the frame.
    if (!ensureFieldTargets(fieldHeightFor(inputs.viewportWidth, inputs.viewportHeight))) return false;
    Frame frame = describeFrame(inputs, config_, passes.hostViewport(), fieldHeight_);
    perfLog_.frameBegin();

    passTimerBegin(kBracketStab);
    // From here on every pass samples the stabilised copy through frame.input.
    if (frame.stabilise)
        frame.input = inputStabilisation_.run(frame, frameDt_, passes);
    else
        inputStabilisation_.sitOut();

    passTimerBegin(kBracketFields);
    mask_.run(frame, passes);
    maskStabilisation_.run(frame, mask_.result(), frameDt_, passes);
    if (config_.motionFieldEnabled) motionField_.run(frame, frameDt_, passes);
    // The delta changes here: input stabilisation, mask stabilisation and motion used the previous
    // frame's delta, while physics and debris use this frame's.
    frameDt_ = advanceFrameDelta(lastPhysTime_, inputs.hostTime);
    bodyPhysics_.run(frame, maskStabilisation_.maskField().newest(), frameDt_, passes);
    // Reads the physics field that the physics pass just wrote.
    if (config_.genericInertia) inertia_.run(frame, bodyPhysics_.physicsField(), passes);
    // The host's target is restored before fieldsReady, so the effect's hook starts from the
    // host's bindings.
    passes.restoreHostTarget();
    hooks_.fieldsReady();
    passes.otherCodeRan();

    // Three brackets that hold no pass in this plugin; their near-zero times
    // still show in the pass-time line.
    passTimerBegin(kBracketHist);
    passTimerBegin(kBracketPre);
    passTimerBegin(kBracketState);

    passTimerBegin(kBracketMain);
    // A frame with debris draws its main pass into the layer's picture,
    // which the layer then finishes at full size: no separate blit.
    const ffgl::RenderTarget* debrisPicture = debris_ ? debris_->prepare(frame) : nullptr;
    // The blit is used only without debris and below 0.999 scale; its program compiles here on
    // first need.
    const bool blitReady = !debrisPicture && usesReducedScale(frame.renderScale) && upscalingBlit_.ensureProgram();
    const ffgl::RenderTarget* offscreen = mainPass_.chooseTarget(frame, debrisPicture, blitReady);
    mainPass_.run(frame, mainPassFields(frame), offscreen, passes, hooks_);

    passTimerBegin(kBracketBlit);
    // An offscreen main pass without debris is finished by the upscaling blit; a debris picture is
    // finished by the layer below.
    if (offscreen && !debrisPicture) upscalingBlit_.run(*offscreen, passes);

    passTimerBegin(kBracketDebris);
    if (debrisPicture) debris_->run(frame, debrisFields(), frameDt_, passes);

    passTimerEndFrame();
    perfLog_.frameEnd(frame.hostViewport.width, frame.hostViewport.height, frame.renderScale);
    return true;
}

bool FramePipeline::ensureFieldTargets(int height) {
    const bool allExist = std::all_of(fieldTargetOrder_.begin(), fieldTargetOrder_.end(), [this](const StageEntry* s) {
        return !needed(*s) || s->ready();
    });
    // Nothing to do when the height is unchanged and every needed stage is ready; one lost target
    // makes every stage allocate again.
    if (fieldHeight_ == height && allExist) return true;

    // Any failure fails the frame; the next frame allocates again.
    fieldHeight_ = 0;
    for (const StageEntry* stage : fieldTargetOrder_)
        if (needed(*stage) && !stage->allocate(kFieldWidth, height)) return false;
    fieldHeight_ = height;
    // The first delta after reallocation is then 1/60, not a step spanning the gap.
    lastPhysTime_ = -1.0;
    return true;
}

MainPassFields FramePipeline::mainPassFields(const Frame& frame) const {
    MainPassFields fields;
    fields.maskField = maskStabilisation_.maskField().newest().texture();
    if (config_.motionFieldEnabled) fields.motionField = motionField_.motionField().newest().texture();
    fields.physField = bodyPhysics_.physicsField().texture();
    if (config_.motionRevealEnabled) fields.revealField = inputStabilisation_.revealField().newest().texture();
    // The inertia field is bound only with generic inertia and a big output; otherwise the member
    // keeps its default.
    if (config_.genericInertia && frame.bigOutput) fields.inertiaField = inertia_.inertiaField().texture();
    return fields;
}

DebrisFields FramePipeline::debrisFields() const {
    DebrisFields fields;
    fields.maskField = maskStabilisation_.maskField().newest().texture();
    // Without a motion field the debris reads the mask field in its place.
    fields.motionField =
        config_.motionFieldEnabled ? motionField_.motionField().newest().texture() : fields.maskField;
    fields.physicsField = bodyPhysics_.physicsField().texture();
    return fields;
}

}  // namespace orin
