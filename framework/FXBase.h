// The OrinFX effect framework. An effect derives from FXBase, registers its
// own parameters in its constructor and then calls ConfigureEffect once with
// its fragment code. The framework adds its own parameters, assembles the main
// program, and runs every frame: the analysis fields (person mask, motion,
// body physics), the effect's main pass, reduced-scale rendering and the
// debris layer.
#pragma once

#include <memory>
#include <string>

#include "ffgl/Plugin.h"

namespace orin {

class FramePipeline;

// Configuration fixed by ConfigureEffect.
struct FXConfig {
    int defaultMaterial = 0;           // debris material row used by "Auto", 0..9
    bool motionFieldEnabled = false;   // the motion field is computed and bound
    bool motionRevealEnabled = false;  // the wrapper's motion reveal exists
    bool genericInertia = false;       // the wrapper displaces the whole effect
};

class FXBase : public ffgl::Effect {
public:
    FXBase();
    ~FXBase() override;

    const FXConfig& config() const { return config_; }

    // The frame pipeline, for tests and diagnostics that inspect its fields.
    const FramePipeline& pipeline() const { return *pipeline_; }

    // Value of a parameter by name; `fallback` when it is not registered.
    float param(const char* name, float fallback) const { return parameterValue(name, fallback); }

protected:
    // Registers the framework's parameters after the effect's own, sets the
    // configuration flags, gives every parameter its display name (underscores
    // shown as spaces) and hands the assembled main program to the SDK.
    // maskDefault: 0 person/alpha, 1 person/luma key, 2 full frame.
    void ConfigureEffect(const std::string& source, int defaultMaterial, int maskDefault);

    ffgl::FFResult Init() override;
    ffgl::FFResult Render(const ffgl::ProcessOpenGLStruct& frame) override;
    void Clean() override;

    // Hooks for effects that need extra inputs of their own.
    virtual void OnBeforeMainDraw() {}  // main program current, framework inputs bound
    virtual void OnAfterMainDraw() {}   // right after the main draw, before unbinding
    virtual void OnFieldsReady() {}     // after the field passes of the frame

private:
    friend class FramePipeline;

    FXConfig config_;
    std::unique_ptr<FramePipeline> pipeline_;
};

// Display name the host shows for a parameter name: underscores become spaces.
std::string displayNameFor(const std::string& name);

}  // namespace orin
