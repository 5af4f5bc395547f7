/*
 * Ties each framework parameter name to a member of FrameParameters through pointers-to-member.
 * resolve() turns the names into plugin parameter indices once, after registration. read() then
 * copies the current value at each non-negative index into a fresh FrameParameters, so members
 * that have no index keep their initial values.
 */
#include "framework/FrameParameterReader.h"

#include <iterator>

namespace orin {
namespace {

struct FrameParameter {
    const char* name;
    float FrameParameters::*value;
};

constexpr FrameParameter kFrameParameters[] = {
    {"Mask_Source", &FrameParameters::maskSource},   {"Scope", &FrameParameters::scope},
    {"Luma_Key", &FrameParameters::lumaKey},         {"Edge_Smooth", &FrameParameters::edgeSmooth},
    {"Motion_Mode", &FrameParameters::motionMode},   {"Motion", &FrameParameters::motion},
    {"Motion_Sens", &FrameParameters::motionSens},   {"Motion_Decay", &FrameParameters::motionDecay},
    {"Inertia", &FrameParameters::inertia},          {"Render_Scale", &FrameParameters::renderScale},
    {"Material", &FrameParameters::material},        {"Debris", &FrameParameters::debris},
    {"Collide", &FrameParameters::collide},          {"Ground", &FrameParameters::ground},
};

}  // namespace

// Ties the table length to kCount, so adding a row requires raising kCount and the size of
// indices_.
static_assert(std::size(kFrameParameters) == FrameParameterReader::kCount, "one entry per frame parameter");

void FrameParameterReader::resolve(const ffgl::CFFGLPluginManager& parameters) {
    for (int i = 0; i < kCount; ++i) indices_[i] = parameters.findParameter(kFrameParameters[i].name);
}

FrameParameters FrameParameterReader::read(const ffgl::CFFGLPluginManager& parameters) const {
    FrameParameters values;
    for (int i = 0; i < kCount; ++i)
        if (indices_[i] >= 0)
            values.*kFrameParameters[i].value = parameters.parameterValue(static_cast<ffgl::uint32>(indices_[i]));
    return values;
}

}  // namespace orin
