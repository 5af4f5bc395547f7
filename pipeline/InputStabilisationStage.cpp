/*
 * Keeps a stabilised copy of the host input and, when reveal is on, a reveal history. Both are
 * two-member temporal fields: each pass reads the newest member, writes the next, then advances.
 * run() re-arms warm-ups after gaps and sizes the stabilised pair to the input, clamped to the
 * reduced scene. It then picks one of two precompiled stabilisation variants and finally runs the
 * reveal pass on the freshly advanced pair. The reveal program is compiled on first need, and a
 * failure latches until release(). sitOut() only clears the continuity flags, so the next run()
 * re-arms.
 */
#include "pipeline/InputStabilisationStage.h"

#include <algorithm>

#include "pipeline/FieldProgram.h"
#include "pipeline_glsl.h"

namespace orin {

bool InputStabilisationStage::init() {
    // Indexed by the variant enum: kInputSampled (0) gets INPUT_SAME_SIZE 0 and kInputSameSize (1)
    // gets 1, so this order must match the enum.
    const char* switches[] = {"#define INPUT_SAME_SIZE 0\n", "#define INPUT_SAME_SIZE 1\n"};
    for (int variant : {kInputSampled, kInputSameSize}) {
        StabiliseProgram& stabilise = stabilise_[variant];
        if (!compileFieldProgram(stabilise.program, glsl::input_stab, "input stabilisation",
                                 {"inputTexture", "prevTex"}, switches[variant]))
            return false;
        stabilise.amin = stabilise.program.uniform("amin");
        stabilise.warm = stabilise.program.uniform("warm");
    }
    return true;
}

void InputStabilisationStage::release() {
    for (StabiliseProgram& stabilise : stabilise_) stabilise.program.release();
    revealProgram_.release();
    // Clearing the latch lets a later GL initialisation try the reveal program again.
    revealProgramFailed_ = false;
    stabilised_.release();
    reveal_.release();
    stabilisedLastFrame_ = false;
    revealedLastFrame_ = false;
}

void InputStabilisationStage::sitOut() {
    stabilisedLastFrame_ = false;
    revealedLastFrame_ = false;
}

GLuint InputStabilisationStage::run(const Frame& frame, float frameDt, PassRunner& passes) {
    // After a frame without this stage, both histories re-arm, so content from before the gap is
    // not trusted until they warm again.
    if (!stabilisedLastFrame_) {
        stabilised_.warmUp.arm();
        reveal_.warmUp.arm();
    }
    // Reveal switching on while stabilisation ran without a break re-arms only the reveal warm-up.
    if (frame.reveal && !revealedLastFrame_) reveal_.warmUp.arm();
    stabilisedLastFrame_ = true;
    revealedLastFrame_ = frame.reveal;

    // The input's allocated size, no larger than the reduced main pass.
    int width = std::max(1, frame.inputHardwareWidth);
    int height = std::max(1, frame.inputHardwareHeight);
    // For example, a 1920 x 1080 input with a 960 x 540 scene is stabilised at 960 x 540; the
    // sameSize check then selects the sampled variant.
    if (usesReducedScale(frame.renderScale)) {
        width = std::min(width, frame.scaledWidth);
        height = std::min(height, frame.scaledHeight);
    }
    // The continuity flags are already set, so a failed allocation still counts as a stabilised
    // frame; reveal is skipped as well.
    if (!ensureStabilisedPair(width, height)) return frame.hostInput;
    const bool revealReady = frame.reveal && ensureRevealResources();

    const bool sameSize = width == frame.inputHardwareWidth && height == frame.inputHardwareHeight;
    const StabiliseProgram& stabilise = stabilise_[sameSize ? kInputSameSize : kInputSampled];
    passes.run({"input stabilisation",
                stabilise.program,
                {{0, frame.hostInput}, {1, stabilised_.newest().texture()}},
                PassTarget::into(stabilised_.next()),
                {{stabilise.amin, stabilisationMinimumBlend(frame.parameters.edgeSmooth, frameDt)},
                 {stabilise.warm, stabilised_.warmUp.warm()}}});
    stabilised_.advance();

    if (revealReady) runRevealHistory(frame, frameDt, passes);
    return stabilised_.newest().texture();
}

bool InputStabilisationStage::ensureStabilisedPair(int width, int height) {
    if (stabilised_.ready() && stabilised_.width() == width && stabilised_.height() == height) return true;
    // A new size: both histories start again.
    reveal_.release();
    reveal_.warmUp.arm();
    return stabilised_.allocate(width, height);
}

bool InputStabilisationStage::ensureRevealResources() {
    if (!revealProgram_.ready() && !revealProgramFailed_) {
        if (compileFieldProgram(revealProgram_, glsl::reveal_history, "reveal history",
                                {"curTex", "prevTex", "histTex"})) {
            revealUniforms_.texel = revealProgram_.uniform("texel");
            revealUniforms_.thr = revealProgram_.uniform("thr");
            revealUniforms_.decay = revealProgram_.uniform("decay");
            revealUniforms_.warm = revealProgram_.uniform("warm");
        } else {
            revealProgramFailed_ = true;  // motion reveal stays off until GL release
        }
    }
    if (!revealProgram_.ready()) return false;
    // Skipped this frame when it cannot be had; the next frame tries again.
    return reveal_.ready() || reveal_.allocate(stabilised_.width(), stabilised_.height());
}

// Compares this frame's stabilised input with the previous one: the
// stabilisation pass has just advanced its pair, so newest is this frame.
void InputStabilisationStage::runRevealHistory(const Frame& frame, float frameDt, PassRunner& passes) {
    // Binary warm flag: 1 only when both fields are past half warm-up, since reveal compares two
    // stabilised frames and its own history.
    const float warm = reveal_.warmUp.warm() > 0.5f && stabilised_.warmUp.warm() > 0.5f ? 1.0f : 0.0f;
    const FrameParameters& parameters = frame.parameters;
    passes.run({"reveal history",
                revealProgram_,
                {{0, stabilised_.newest().texture()},
                 {1, stabilised_.next().texture()},
                 {2, reveal_.newest().texture()}},
                PassTarget::into(reveal_.next()),
                {{revealUniforms_.texel, 1.0f / static_cast<float>(stabilised_.width()),
                  1.0f / static_cast<float>(stabilised_.height())},
                 {revealUniforms_.thr, 0.14f - 0.11f * parameters.motionSens},
                 {revealUniforms_.decay, motionDecayPerFrame(parameters.motionDecay, frameDt)},
                 {revealUniforms_.warm, warm}}});
    reveal_.advance();
}

}  // namespace orin
