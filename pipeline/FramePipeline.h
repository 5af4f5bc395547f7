// The per-frame render of the OrinFX framework. Every frame it turns the host's
// input into small analysis fields (person mask, motion history, body
// physics), draws the effect's main program into the host framebuffer or, at
// reduced render scale, into a shared scene target that is then upscaled,
// and finally runs the debris layer.
//
// Owns every framework program and target of one effect instance. Programs
// are compiled at GL initialisation (the blit on first need), targets are
// allocated by the frames that need them, and everything is released in the
// GL-release hook.
#pragma once

#include "diagnostics/PerfLog.h"
#include "ffgl/FFGLTypes.h"
#include "ffgl/RenderTarget.h"
#include "ffgl/ShaderProgram.h"
#include "pipeline/FrameMath.h"
#include "pipeline/SceneTargetPool.h"

namespace orin {

class FXBase;

// Two targets and an index: a pass reads the newest member and writes the
// other, then flips, so the newest result is always members[index].
struct PingPongPair {
    ffgl::RenderTarget members[2];
    int index = 0;

    const ffgl::RenderTarget& newest() const { return members[index]; }
    const ffgl::RenderTarget& next() const { return members[index ^ 1]; }
    void flip() { index ^= 1; }
    bool ready() const { return members[0].ready() && members[1].ready(); }
    bool create(int width, int height, GLenum format);
    void clear() const;
    void release();
};

// Values of one frame, fixed at its start.
struct FrameSetup {
    GLuint hostInput = 0;   // the host's input texture
    GLuint frameInput = 0;  // what later passes sample: host input or stabilised copy
    int inputHardwareWidth = 0;
    int inputHardwareHeight = 0;
    float maxU = 1.0f;
    float maxV = 1.0f;
    float maskMode = 0.0f;
    float lumaKey = 0.12f;
    float edgeSmooth = 0.8f;  // "Edge_Smooth": input and mask stabilisation
    GLint hostViewport[4] = {0, 0, 0, 0};
    float renderScale = 1.0f;
    int scaledWidth = 16;
    int scaledHeight = 16;
    bool bigOutput = false;
};

// Where the main pass draws this frame.
enum class MainTarget { HostFramebuffer, SceneTarget };

class FramePipeline {
public:
    explicit FramePipeline(FXBase& effect);
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    ffgl::FFResult initGL();
    ffgl::FFResult render(const ffgl::ProcessOpenGLStruct& frame);
    void releaseGL();

    // Read-only views for tests and diagnostics.
    int fieldHeight() const { return fieldHeight_; }
    float frameDt() const { return frameDt_; }
    const PingPongPair& maskField() const { return maskFieldPair_; }
    const PingPongPair& stabilisedInput() const { return stabPair_; }
    const PingPongPair& revealField() const { return revealPair_; }
    int sceneWidth() const { return sceneWidth_; }
    int sceneHeight() const { return sceneHeight_; }

private:
    // Frame stages, in frame order.
    bool ensureFieldTargets(int height);
    void runStabilisationStage(FrameSetup& setup, bool reveal);
    void runMaskField(const FrameSetup& setup);
    void runMotionField(const FrameSetup& setup);
    void runBodyPhysics(const FrameSetup& setup, float inertia);
    MainTarget prepareMainTarget(const FrameSetup& setup);
    void runMainPass(const FrameSetup& setup, MainTarget target);
    void runUpscalingBlit(const FrameSetup& setup);

    bool ensureRevealResources();
    void runRevealHistory();
    bool ensureBlitProgram();
    void restoreViewport(const FrameSetup& setup) const;

    FXBase& effect_;

    ffgl::ShaderProgram maskProgram_;
    ffgl::ShaderProgram blurProgram_;
    ffgl::ShaderProgram inputStabProgram_;
    ffgl::ShaderProgram maskStabProgram_;
    ffgl::ShaderProgram revealProgram_;  // compiled on first need
    bool revealProgramFailed_ = false;
    ffgl::ShaderProgram blitProgram_;  // compiled on first need
    bool blitProgramFailed_ = false;

    ffgl::RenderTarget maskScratchA_;
    ffgl::RenderTarget maskScratchB_;
    PingPongPair maskFieldPair_;
    PingPongPair motionFieldPair_;
    PingPongPair physVPair_;  // shares its index with physPair_
    PingPongPair physPair_;
    ffgl::RenderTarget inertiaTarget_;
    PingPongPair stabPair_;
    PingPongPair revealPair_;
    // 1x1 transparent texture for samplers that have nothing to read.
    ffgl::RenderTarget emptyTexture_;
    SceneTargetSlot sceneSlot_;

    WarmUpCounter maskWarm_;
    WarmUpCounter motionWarm_;
    WarmUpCounter physWarm_;
    WarmUpCounter stabWarm_;
    WarmUpCounter revealWarm_;

    float frameDt_ = 1.0f / 60.0f;
    double lastPhysTime_ = -1.0;
    bool stabActive_ = false;
    bool revealActive_ = false;

    int fieldHeight_ = 0;  // recorded field size (width is always 480)
    int stabWidth_ = 0;
    int stabHeight_ = 0;
    int sceneWidth_ = 0;
    int sceneHeight_ = 0;

    BarClock barClock_;
    PerfLog perfLog_;
};

}  // namespace orin
