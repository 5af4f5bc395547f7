// The per-frame render of the OrinFX framework. Every frame it turns the
// host's input into small analysis fields (person mask, motion history, body
// physics), draws the effect's main program into the host framebuffer or, at
// reduced render scale, into a shared scene target that is then upscaled.
//
// The work is done by stages, each owning its programs, targets, warm-up
// counters and indices: programs are compiled at GL initialisation (some on
// first need), field targets are allocated by the frames that need them, and
// everything is released in the GL-release hook. Each stage is registered
// once, in the constructor, for those three; the frame itself is the ordered
// list of stages in their timing brackets (render()).
#pragma once

#include <functional>
#include <vector>

#include "diagnostics/PerfLog.h"
#include "ffgl/ScreenQuad.h"
#include "ffgl/ShaderProgram.h"
#include "pipeline/BodyPhysicsStage.h"
#include "pipeline/DebrisLayer.h"
#include "pipeline/FrameInputs.h"
#include "pipeline/InertiaStage.h"
#include "pipeline/InputStabilisationStage.h"
#include "pipeline/MainPassStage.h"
#include "pipeline/MaskStabilisationStage.h"
#include "pipeline/MaskStage.h"
#include "pipeline/MotionFieldStage.h"
#include "pipeline/UpscalingBlitStage.h"

namespace orin {

class FramePipeline {
public:
    // `debris`: the debris layer, or null for frames without one.
    FramePipeline(FrameHooks& hooks, DebrisLayer* debris);
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Compiles the framework's programs, with the effect's main program and
    // the quad already made. False on the first failure; releaseGL() then
    // frees what was made.
    bool initGL(const EffectConfig& config, const ffgl::ShaderProgram& mainProgram, const ffgl::ScreenQuad& quad);
    // One frame. False when there is no input or a field target cannot be
    // created (the next frame tries again); nothing is drawn then.
    bool render(const FrameInputs& inputs);
    void releaseGL();

    // Read-only views for tests and diagnostics.
    // The parameter values the latest frame received.
    const FrameParameters& parameters() const { return parameters_; }
    int fieldHeight() const { return fieldHeight_; }
    float frameDt() const { return frameDt_; }
    const TemporalField& maskField() const { return maskStabilisation_.maskField(); }
    const TemporalField& stabilisedInput() const { return inputStabilisation_.stabilisedInput(); }
    const TemporalField& revealField() const { return inputStabilisation_.revealField(); }
    const TemporalField& motionField() const { return motionField_.motionField(); }
    const ffgl::RenderTarget& physicsField() const { return bodyPhysics_.physicsField(); }
    const ffgl::RenderTarget& springVelocity() const { return bodyPhysics_.springVelocity(); }
    const ffgl::RenderTarget& inertiaField() const { return inertia_.inertiaField(); }
    int sceneWidth() const { return mainPass_.sceneWidth(); }
    int sceneHeight() const { return mainPass_.sceneHeight(); }

private:
    // A stage's part in GL initialisation, field-target allocation and GL
    // release. An empty function: the stage has no such part.
    struct StageEntry {
        // The configuration flag the stage needs to be initialised and
        // allocated; null: every configuration. Release is unconditional.
        bool EffectConfig::*onlyWith = nullptr;
        std::function<bool(const ffgl::ShaderProgram& mainProgram)> init;
        std::function<bool(int width, int height)> allocate;  // its field targets
        std::function<bool()> ready;                          // every field target exists
        std::function<void()> release;
        int allocationOrder = 0;  // place among the stages with field targets
    };
    // A stage with programs and field targets.
    template <typename Stage>
    static StageEntry fieldStage(Stage& stage, bool EffectConfig::*onlyWith, int allocationOrder);
    // A stage without field targets (it makes any targets of its own as it
    // runs); a null `init`: nothing to do at GL initialisation.
    static StageEntry stageWithoutFields(std::function<bool(const ffgl::ShaderProgram& mainProgram)> init,
                                         std::function<void()> release);
    bool needed(const StageEntry& stage) const { return !stage.onlyWith || config_.*stage.onlyWith; }

    bool ensureFieldTargets(int height);
    MainPassFields mainPassFields(const Frame& frame) const;
    DebrisFields debrisFields() const;

    FrameHooks& hooks_;
    DebrisLayer* debris_;
    EffectConfig config_;
    const ffgl::ScreenQuad* quad_ = nullptr;
    bool debugLabels_ = false;

    InputStabilisationStage inputStabilisation_;
    MaskStage mask_;
    MaskStabilisationStage maskStabilisation_;
    MotionFieldStage motionField_;
    BodyPhysicsStage bodyPhysics_;
    InertiaStage inertia_;
    MainPassStage mainPass_;
    UpscalingBlitStage upscalingBlit_;
    std::vector<StageEntry> stages_;                   // in initialisation order
    std::vector<const StageEntry*> fieldTargetOrder_;  // those with field targets, in allocation order

    FrameParameters parameters_;
    int fieldHeight_ = 0;  // recorded field size (the width is always kFieldWidth)
    float frameDt_ = 1.0f / 60.0f;
    double lastPhysTime_ = -1.0;

    PerfLog perfLog_;
};

}  // namespace orin
