// The OrinFX effect framework. An effect derives from FXBase, registers its
// own parameters in its constructor and then calls ConfigureEffect once with
// its fragment code. The framework adds its own parameters, assembles the main
// program, and runs every frame through its frame pipeline: the analysis
// fields (person mask, motion, body physics), the effect's main pass,
// reduced-scale rendering and the debris layer.
#pragma once

#include <memory>
#include <string>

#include "debris/DebrisStage.h"
#include "ffgl/Plugin.h"
#include "framework/FrameworkParameters.h"
#include "pipeline/FrameInputs.h"

namespace orin {

class FramePipeline;

class FXBase : public ffgl::Effect {
public:
    FXBase();
    ~FXBase() override;

    // Configuration fixed by ConfigureEffect.
    const EffectConfig& config() const { return config_; }

    // The frame pipeline and the debris layer, for tests and diagnostics
    // that inspect their state.
    const FramePipeline& pipeline() const { return *pipeline_; }
    const DebrisStage& debris() const { return debris_; }

    // Value of a parameter by name; `fallback` when it is not registered.
    float param(const char* name, float fallback) const { return parameterValue(name, fallback); }

protected:
    // Registers the framework's parameters after the effect's own, sets the
    // configuration flags, gives every parameter its display name (underscores
    // shown as spaces) and hands the assembled main program to the SDK.
    void ConfigureEffect(const std::string& source, int defaultMaterial, MaskDefault maskDefault);

    ffgl::FFResult Init() override;
    ffgl::FFResult Render(const ffgl::ProcessOpenGLStruct& frame) override;
    void Clean() override;

    // Hooks for effects that need extra inputs of their own.
    virtual void OnBeforeMainDraw() {}  // main program current, framework inputs bound
    virtual void OnAfterMainDraw() {}   // right after the main draw, before unbinding
    virtual void OnFieldsReady() {}     // after the field passes of the frame

private:
    // Hands the pipeline's calls to the effect's hooks.
    class Hooks : public FrameHooks {
    public:
        explicit Hooks(FXBase& effect) : effect_(effect) {}
        void fieldsReady() override { effect_.OnFieldsReady(); }
        void beforeMainDraw() override { effect_.OnBeforeMainDraw(); }
        void afterMainDraw() override { effect_.OnAfterMainDraw(); }

    private:
        FXBase& effect_;
    };

    EffectConfig config_;
    FrameParameterReader frameParameters_;
    Hooks hooks_;
    DebrisStage debris_;
    std::unique_ptr<FramePipeline> pipeline_;
};

// Display name the host shows for a parameter name: underscores become spaces.
std::string displayNameFor(const std::string& name);

// Whether an effect's fragment code leaves inertia to the framework: it
// names neither "bodyVel" nor "inertia" anywhere, comments included (a
// plain, case-sensitive search of the whole text). An effect that reads the
// body physics itself names them, and then handles inertia itself.
bool leavesInertiaToFramework(const std::string& source);

}  // namespace orin
