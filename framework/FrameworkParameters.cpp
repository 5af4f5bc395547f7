#include "framework/FrameworkParameters.h"

#include <utility>

namespace orin {
namespace {

FrameworkParameter range(const char* name, float FrameParameters::*field, float defaultValue, float minValue,
                         float maxValue) {
    FrameworkParameter row;
    row.name = name;
    row.field = field;
    row.defaultValue = defaultValue;
    row.minValue = minValue;
    row.maxValue = maxValue;
    return row;
}

FrameworkParameter option(const char* name, float FrameParameters::*field, std::vector<std::string> labels,
                          unsigned defaultLabel) {
    FrameworkParameter row;
    row.name = name;
    row.field = field;
    row.defaultValue = static_cast<float>(defaultLabel);
    row.labels = std::move(labels);
    return row;
}

FrameworkParameter motionControl(FrameworkParameter row) {
    row.motionControl = true;
    return row;
}

FrameworkParameter withMaskDefault(FrameworkParameter row, int maskDefault, unsigned label) {
    row.maskDefaultCase = {maskDefault, label};
    return row;
}

}  // namespace

unsigned FrameworkParameter::defaultLabel(int maskDefault) const {
    return maskDefault == maskDefaultCase.maskDefault ? maskDefaultCase.label : static_cast<unsigned>(defaultValue);
}

const std::vector<FrameworkParameter>& frameworkParameters() {
    using P = FrameParameters;
    static const std::vector<FrameworkParameter> table = {
        motionControl(option("Motion_Mode", &P::motionMode, {"No Motion", "Motion"}, 0)),
        motionControl(range("Motion", &P::motion, 1.0f, 0.0f, 1.0f)),
        motionControl(range("Motion_Sens", &P::motionSens, 0.6f, 0.0f, 1.0f)),
        motionControl(range("Motion_Decay", &P::motionDecay, 0.92f, 0.0f, 0.99f)),
        range("Debris", &P::debris, 0.35f, 0.0f, 1.0f),
        range("Collide", &P::collide, 1.0f, 0.0f, 1.0f),
        range("Ground", &P::ground, 1.0f, 0.0f, 1.0f),
        option("Material", &P::material,
               {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
                "Sand Dust", "Digital"},
               0),
        range("Edge_Smooth", &P::edgeSmooth, 0.8f, 0.0f, 1.0f),
        range("Inertia", &P::inertia, 1.0f, 0.0f, 2.0f),
        // "Person", or "Full Frame" for an effect made for the whole frame.
        withMaskDefault(option("Scope", &P::scope, {"Full Frame", "Person"}, 1), 2, 0),
        // The alpha matte, or the luma key for an effect made for opaque input.
        withMaskDefault(option("Mask_Source", &P::maskSource, {"Alpha (OrinAlpha)", "Luma Key"}, 0), 1, 1),
        range("Luma_Key", &P::lumaKey, 0.12f, 0.0f, 1.0f),
        option("Render_Scale", &P::renderScale, {"Auto", "Full", "75%", "50%"}, 0),
    };
    return table;
}

bool hasOwnMotionControls(const ffgl::CFFGLPluginManager& registered) {
    for (const FrameworkParameter& row : frameworkParameters())
        if (row.field == &FrameParameters::motionSens) return registered.findParameter(row.name) >= 0;
    return false;
}

void FrameParameterReader::resolve(const ffgl::CFFGLPluginManager& parameters) {
    found_.clear();
    for (const FrameworkParameter& row : frameworkParameters()) {
        const int index = parameters.findParameter(row.name);
        if (index >= 0) found_.push_back({static_cast<ffgl::uint32>(index), row.field});
    }
}

FrameParameters FrameParameterReader::read(const ffgl::CFFGLPluginManager& parameters) const {
    FrameParameters values;
    for (const Found& parameter : found_) values.*parameter.field = parameters.parameterValue(parameter.index);
    return values;
}

}  // namespace orin
