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

bool leavesInertiaToFramework(const std::string& source) {
    // The whole text, comments included: the search sees the words, not
    // the code, so an effect can also turn the framework's inertia off by
    // naming it in a comment.
    return source.find("bodyVel") == std::string::npos && source.find("inertia") == std::string::npos;
}

FXBase::FXBase() : hooks_(*this), pipeline_(std::make_unique<FramePipeline>(hooks_, &debris_)) {}

FXBase::~FXBase() = default;

void FXBase::ConfigureEffect(const std::string& source, int defaultMaterial, MaskDefault maskDefault) {
    config_.defaultMaterial = std::clamp(defaultMaterial, 0, 9);

    // An effect that brings its own motion controls keeps them; otherwise the
    // framework's motion field and reveal come with their four parameters.
    const bool motionControls = !hasOwnMotionControls(*this);
    config_.motionRevealEnabled = motionControls;
    config_.motionFieldEnabled = motionControls;

    config_.genericInertia = leavesInertiaToFramework(source);

    for (const FrameworkParameter& row : frameworkParameters()) {
        if (row.motionControl && !motionControls) continue;
        const float defaultValue = row.defaultValue(maskDefault);
        if (row.isOption())
            AddParam(ffgl::ParamOption(row.name, row.labels, static_cast<unsigned>(defaultValue)));
        else
            AddParam(ffgl::ParamRange(row.name, defaultValue, row.minValue, row.maxValue));
    }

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
