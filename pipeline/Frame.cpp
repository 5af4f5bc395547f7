/*
 * Fills a Frame from the frame's inputs, the configuration and the host viewport: texture extents,
 * render scale and scaled size, field texel sizes, and which optional stages run. It only computes
 * from its arguments; inputs.input must point to a texture description.
 */
#include "pipeline/Frame.h"

#include "pipeline/FrameMath.h"

namespace orin {

Frame describeFrame(const FrameInputs& inputs, const EffectConfig& config, const Viewport& hostViewport,
                    int fieldHeight) {
    const ffgl::FFGLTextureStruct& texture = *inputs.input;
    const FrameParameters& parameters = inputs.parameters;
    Frame frame;
    frame.config = config;
    frame.parameters = parameters;
    frame.barPhase = inputs.barPhase;

    frame.hostInput = texture.Handle;
    frame.input = texture.Handle;
    frame.inputHardwareWidth = static_cast<int>(texture.HardwareWidth);
    frame.inputHardwareHeight = static_cast<int>(texture.HardwareHeight);
    // The used fraction of the padded texture, e.g. 1920 wide in a 2048 hardware width gives
    // 0.9375.
    frame.maxU = static_cast<float>(texture.Width) / static_cast<float>(texture.HardwareWidth);
    frame.maxV = static_cast<float>(texture.Height) / static_cast<float>(texture.HardwareHeight);

    frame.hostViewport = hostViewport;
    frame.renderScale = renderScaleFor(parameters.renderScale, hostViewport.width, hostViewport.height);
    frame.scaledWidth = scaledDimension(hostViewport.width, frame.renderScale);
    frame.scaledHeight = scaledDimension(hostViewport.height, frame.renderScale);
    frame.bigOutput = isBigOutput(config.genericInertia, frame.scaledWidth, frame.scaledHeight);

    frame.fieldHeight = fieldHeight;
    // Texel sizes use kFieldWidth, not the allocated field width, so fields must be allocated at
    // that width.
    frame.fieldTexelU = 1.0f / static_cast<float>(kFieldWidth);
    frame.fieldTexelV = 1.0f / static_cast<float>(fieldHeight);

    const bool scopePerson = parameters.scope >= 0.5f;
    // Full-frame scope forces mode 2, so the whole picture counts as the person whatever the mask
    // source.
    frame.maskMode = scopePerson ? parameters.maskSource : 2.0f;
    frame.reveal = config.motionRevealEnabled && parameters.motionMode > 0.5f && parameters.motion > 0.001f;
    // Motion reveal turns stabilisation on even in full-frame scope or with edge smoothing at
    // zero.
    frame.stabilise = (scopePerson && parameters.edgeSmooth > 0.001f) || frame.reveal;
    return frame;
}

}  // namespace orin
