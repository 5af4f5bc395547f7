// Input stabilisation and the motion-reveal history: the "stab" stage.
#include "pipeline/FramePipeline.h"

#include <algorithm>

#include "framework/FXBase.h"
#include "pipeline/Pass.h"
#include "pipeline_glsl.h"

namespace orin {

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

    runPass({"input stabilisation",
             inputStabProgram_,
             {{"inputTexture", setup.hostInput}, {"prevTex", stabPair_.newest().texture()}},
             stabPair_.next(),
             {uniformFloat("amin", stabilisationMinimumBlend(setup.edgeSmooth, frameDt_)),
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

}  // namespace orin
