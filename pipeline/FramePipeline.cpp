#include "pipeline/FramePipeline.h"

#include "diagnostics/PassTimer.h"

namespace orin {

FramePipeline::FramePipeline(FrameHooks& hooks, DebrisLayer* debris) : hooks_(hooks), debris_(debris) {}

bool FramePipeline::initGL(const EffectConfig& config, const ffgl::ShaderProgram& mainProgram,
                           const ffgl::ScreenQuad& quad) {
    config_ = config;
    quad_ = &quad;
    // Pass names become debug groups only where a GL debugger can show them.
    GLint contextFlags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &contextFlags);
    debugLabels_ = (contextFlags & GL_CONTEXT_FLAG_DEBUG_BIT) && glPushDebugGroup && glPopDebugGroup;

    // Programs compile in this order; the first failure fails initialisation.
    return mask_.init() && (!config.motionFieldEnabled || motionField_.init()) && bodyPhysics_.init() &&
           inputStabilisation_.init() && maskStabilisation_.init() && (!config.genericInertia || inertia_.init()) &&
           mainPass_.init(mainProgram, config);
}

void FramePipeline::releaseGL() {
    inputStabilisation_.release();
    mask_.release();
    maskStabilisation_.release();
    motionField_.release();
    bodyPhysics_.release();
    inertia_.release();
    mainPass_.release();
    upscalingBlit_.release();
    if (debris_) debris_->release();
    perfLog_.releaseGL();
    fieldHeight_ = 0;
}

bool FramePipeline::render(const FrameInputs& inputs) {
    parameters_ = inputs.parameters;
    const ffgl::FFGLTextureStruct* input = inputs.input;
    if (!quad_ || !input || input->HardwareWidth == 0 || input->HardwareHeight == 0 || input->Handle == 0)
        return false;
    PassRunner passes(*quad_, debugLabels_);
    if (!ensureFieldTargets(fieldHeightFor(inputs.viewportWidth, inputs.viewportHeight))) return false;
    Frame frame = describeFrame(inputs, config_, passes.hostViewport(), fieldHeight_);
    perfLog_.frameBegin();

    passTimerBegin(kBracketStab);
    if (frame.stabilise)
        frame.input = inputStabilisation_.run(frame, frameDt_, passes);
    else
        inputStabilisation_.sitOut();

    passTimerBegin(kBracketFields);
    mask_.run(frame, passes);
    maskStabilisation_.run(frame, mask_.result(), frameDt_, passes);
    if (config_.motionFieldEnabled) motionField_.run(frame, frameDt_, passes);
    frameDt_ = advanceFrameDelta(lastPhysTime_, inputs.hostTime);
    bodyPhysics_.run(frame, maskStabilisation_.maskField().newest(), frameDt_, passes);
    if (config_.genericInertia) inertia_.run(frame, bodyPhysics_.physicsField(), passes);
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
    const bool blitReady = !debrisPicture && usesReducedScale(frame.renderScale) && upscalingBlit_.ensureProgram();
    const ffgl::RenderTarget* offscreen = mainPass_.chooseTarget(frame, debrisPicture, blitReady);
    mainPass_.run(frame, mainPassFields(frame), offscreen, passes, hooks_);

    passTimerBegin(kBracketBlit);
    if (offscreen && !debrisPicture) upscalingBlit_.run(*offscreen, passes);

    passTimerBegin(kBracketDebris);
    if (debrisPicture) debris_->run(frame, debrisFields(), frameDt_, passes);

    passTimerEndFrame();
    perfLog_.frameEnd(frame.hostViewport.width, frame.hostViewport.height, frame.renderScale);
    return true;
}

bool FramePipeline::ensureFieldTargets(int height) {
    const bool allExist = mask_.ready() && maskStabilisation_.ready() &&
                          (!config_.motionFieldEnabled || motionField_.ready()) && bodyPhysics_.ready() &&
                          (!config_.genericInertia || inertia_.ready());
    if (fieldHeight_ == height && allExist) return true;

    // Any failure fails the frame; the next frame allocates again.
    fieldHeight_ = 0;
    const int width = kFieldWidth;
    if (!mask_.allocate(width, height) || !maskStabilisation_.allocate(width, height)) return false;
    if (config_.motionFieldEnabled && !motionField_.allocate(width, height)) return false;
    if (!bodyPhysics_.allocate(width, height)) return false;
    if (config_.genericInertia && !inertia_.allocate(width, height)) return false;
    fieldHeight_ = height;
    lastPhysTime_ = -1.0;
    return true;
}

MainPassFields FramePipeline::mainPassFields(const Frame& frame) const {
    MainPassFields fields;
    fields.maskField = maskStabilisation_.maskField().newest().texture();
    if (config_.motionFieldEnabled) fields.motionField = motionField_.motionField().newest().texture();
    fields.physField = bodyPhysics_.physicsField().texture();
    if (config_.motionRevealEnabled) fields.revealField = inputStabilisation_.revealField().newest().texture();
    if (config_.genericInertia && frame.bigOutput) fields.inertiaField = inertia_.inertiaField().texture();
    return fields;
}

DebrisFields FramePipeline::debrisFields() const {
    DebrisFields fields;
    fields.maskField = maskStabilisation_.maskField().newest().texture();
    fields.motionField =
        config_.motionFieldEnabled ? motionField_.motionField().newest().texture() : fields.maskField;
    fields.physicsField = bodyPhysics_.physicsField().texture();
    return fields;
}

}  // namespace orin
