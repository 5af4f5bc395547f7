#include "framework/FXBase.h"

#include <algorithm>

#include "framework/ShaderAssembly.h"
#include "pipeline/FramePipeline.h"

namespace orin {

std::string displayNameFor(const std::string& name) {
    std::string shown = name;
    std::replace(shown.begin(), shown.end(), '_', ' ');
    return shown;
}

FXBase::FXBase() : hooks_(*this), pipeline_(std::make_unique<FramePipeline>(hooks_, &debris_)) {}

FXBase::~FXBase() = default;

void FXBase::ConfigureEffect(const std::string& source, int defaultMaterial, int maskDefault) {
    using ffgl::ParamOption;
    using ffgl::ParamRange;

    config_.defaultMaterial = std::clamp(defaultMaterial, 0, 9);

    // An effect that brings its own motion controls keeps them; otherwise the
    // framework's motion field and reveal come with their four parameters.
    if (findParameter("Motion_Sens") < 0) {
        AddParam(ParamOption("Motion_Mode", {"No Motion", "Motion"}, 0));
        AddParam(ParamRange("Motion", 1.0f, 0.0f, 1.0f));
        AddParam(ParamRange("Motion_Sens", 0.6f, 0.0f, 1.0f));
        AddParam(ParamRange("Motion_Decay", 0.92f, 0.0f, 0.99f));
        config_.motionRevealEnabled = true;
        config_.motionFieldEnabled = true;
    }

    // An effect that reads the body physics itself handles inertia itself.
    config_.genericInertia =
        source.find("bodyVel") == std::string::npos && source.find("inertia") == std::string::npos;

    AddParam(ParamRange("Debris", 0.35f, 0.0f, 1.0f));
    AddParam(ParamRange("Collide", 1.0f, 0.0f, 1.0f));
    AddParam(ParamRange("Ground", 1.0f, 0.0f, 1.0f));
    AddParam(ParamOption("Material",
                         {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light",
                          "Sparks", "Sand Dust", "Digital"},
                         0));
    AddParam(ParamRange("Edge_Smooth", 0.8f, 0.0f, 1.0f));
    AddParam(ParamRange("Inertia", 1.0f, 0.0f, 2.0f));
    AddParam(ParamOption("Scope", {"Full Frame", "Person"}, maskDefault == 2 ? 0u : 1u));
    AddParam(ParamOption("Mask_Source", {"Alpha (OrinAlpha)", "Luma Key"}, maskDefault == 1 ? 1u : 0u));
    AddParam(ParamRange("Luma_Key", 0.12f, 0.0f, 1.0f));
    AddParam(ParamOption("Render_Scale", {"Auto", "Full", "75%", "50%"}, 0));

    for (int i = 0; i < parameterCount(); ++i) {
        const auto index = static_cast<ffgl::uint32>(i);
        setParameterDisplayName(index, displayNameFor(parameter(index)->name));
    }

    SetFragmentShader(assembleMainProgramText(
        source, AssemblySwitches{config_.genericInertia, config_.motionRevealEnabled}));
    frameParameters_.resolve(*this);
}

ffgl::FFResult FXBase::Init() {
    return pipeline_->initGL(config_, MainProgram(), Quad()) ? ffgl::FF_SUCCESS : ffgl::FF_FAIL;
}

ffgl::FFResult FXBase::Render(const ffgl::ProcessOpenGLStruct& frame) {
    FrameInputs inputs;
    if (frame.numInputTextures > 0 && frame.inputTextures) inputs.input = frame.inputTextures[0];
    inputs.parameters = frameParameters_.read(*this);
    const ffgl::FFGLViewportStruct& viewport = currentViewport();
    inputs.viewportWidth = static_cast<int>(viewport.width);
    inputs.viewportHeight = static_cast<int>(viewport.height);
    inputs.hostTime = HostTime();
    inputs.barPhase = BarPhase();
    return pipeline_->render(inputs) ? ffgl::FF_SUCCESS : ffgl::FF_FAIL;
}

void FXBase::Clean() { pipeline_->releaseGL(); }

}  // namespace orin
