/*
 * Holds every framework parameter in one static table, each row built by range or option and then
 * adjusted by wrappers that mark a motion control, give the row its own default or tie its default
 * to a mask default. defaultValue picks the value a row registers. FrameParameterReader needs
 * resolve to run against the registered parameters before read. resolve turns names into indices
 * once, and each read fills a fresh FrameParameters through those indices.
 */
#include "framework/FrameworkParameters.h"

#include <utility>

namespace orin {
namespace {

FrameworkParameter range(const char* name, float FrameParameters::*field, float minValue, float maxValue) {
    FrameworkParameter row;
    row.name = name;
    row.field = field;
    row.minValue = minValue;
    row.maxValue = maxValue;
    return row;
}

FrameworkParameter option(const char* name, float FrameParameters::*field, std::vector<std::string> labels) {
    FrameworkParameter row;
    row.name = name;
    row.field = field;
    row.labels = std::move(labels);
    return row;
}

// Each wrapper takes the row by value and returns it changed, so the wrappers nest around range or
// option.
FrameworkParameter withDefault(FrameworkParameter row, float value) {
    row.ownDefault = value;
    return row;
}

FrameworkParameter motionControl(FrameworkParameter row) {
    row.motionControl = true;
    return row;
}

FrameworkParameter withMaskDefault(FrameworkParameter row, MaskDefault maskDefault, unsigned label) {
    row.maskDefaultCase = FrameworkParameter::MaskDefaultCase{maskDefault, label};
    return row;
}

}  // namespace

float FrameworkParameter::defaultValue(MaskDefault maskDefault) const {
    // A mask case wins only for its own maskDefault: Scope gives 0, "Full Frame", under FullFrame,
    // but falls through to the lines below under PersonAlpha.
    if (maskDefaultCase && maskDefaultCase->maskDefault == maskDefault)
        return static_cast<float>(maskDefaultCase->label);
    // Otherwise the member's initial value, read from a value-initialized FrameParameters; Debris
    // gives 0.35 from ownDefault instead.
    return ownDefault ? *ownDefault : FrameParameters{}.*field;
}

const std::vector<FrameworkParameter>& frameworkParameters() {
    using P = FrameParameters;
    static const std::vector<FrameworkParameter> table = {
        motionControl(option("Motion_Mode", &P::motionMode, {"No Motion", "Motion"})),
        motionControl(range("Motion", &P::motion, 0.0f, 1.0f)),
        motionControl(range("Motion_Sens", &P::motionSens, 0.0f, 1.0f)),
        motionControl(range("Motion_Decay", &P::motionDecay, 0.0f, 0.99f)),
        // Pieces break off readily by default; an effect without the
        // parameter has none.
        withDefault(range("Debris", &P::debris, 0.0f, 1.0f), 0.35f),
        range("Collide", &P::collide, 0.0f, 1.0f),
        range("Ground", &P::ground, 0.0f, 1.0f),
        option("Material", &P::material,
               {"None", "Auto", "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
                "Sand Dust", "Digital"}),
        range("Edge_Smooth", &P::edgeSmooth, 0.0f, 1.0f),
        range("Inertia", &P::inertia, 0.0f, 2.0f),
        // "Person", or "Full Frame" for an effect made for the whole frame.
        withMaskDefault(option("Scope", &P::scope, {"Full Frame", "Person"}), MaskDefault::FullFrame, 0),
        // The alpha matte, or the luma key for an effect made for opaque input.
        withMaskDefault(option("Mask_Source", &P::maskSource, {"Alpha (OrinAlpha)", "Luma Key"}),
                        MaskDefault::PersonLumaKey, 1),
        range("Luma_Key", &P::lumaKey, 0.0f, 1.0f),
        option("Render_Scale", &P::renderScale, {"Auto", "Full", "75%", "50%"}),
    };
    return table;
}

// Decided by the motionSens row alone; the other three motion controls are not checked.
bool hasOwnMotionControls(const ffgl::CFFGLPluginManager& registered) {
    for (const FrameworkParameter& row : frameworkParameters())
        if (row.field == &FrameParameters::motionSens) return registered.findParameter(row.name) >= 0;
    return false;
}

void FrameParameterReader::resolve(const ffgl::CFFGLPluginManager& parameters) {
    // Cleared first so that resolving again leaves no duplicate or stale indices.
    found_.clear();
    for (const FrameworkParameter& row : frameworkParameters()) {
        const int index = parameters.findParameter(row.name);
        // A name the manager does not know is skipped, which leaves that member at its fallback on
        // every read.
        if (index >= 0) found_.push_back({static_cast<ffgl::uint32>(index), row.field});
    }
}

FrameParameters FrameParameterReader::read(const ffgl::CFFGLPluginManager& parameters) const {
    FrameParameters values;
    for (const Found& parameter : found_) values.*parameter.field = parameters.parameterValue(parameter.index);
    return values;
}

}  // namespace orin
