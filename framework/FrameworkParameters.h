// The framework's parameters: registered after the effect's own, read by
// every frame. One table holds each of them once, with what the host sees
// (name, kind, range or labels, default) and the FrameParameters member the
// frame reads it into. Display names are not in the table: every parameter,
// the effect's too, is shown with spaces for underscores (displayNameFor).
#pragma once

#include <string>
#include <vector>

#include "ffgl/CFFGLPluginManager.h"
#include "pipeline/FrameInputs.h"

namespace orin {

struct FrameworkParameter {
    const char* name = nullptr;  // also the fragment uniform
    float FrameParameters::*field = nullptr;
    // Range parameters: default and range. Options: the default label index
    // in defaultValue and the labels.
    float defaultValue = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    std::vector<std::string> labels;
    // One of the four motion controls, registered only for an effect
    // without its own.
    bool motionControl = false;
    // An option whose default follows the effect's maskDefault: `label`
    // when maskDefault is `maskDefault`. -1: the default is fixed.
    struct MaskDefaultCase {
        int maskDefault = -1;
        unsigned label = 0;
    } maskDefaultCase;

    bool isOption() const { return !labels.empty(); }
    unsigned defaultLabel(int maskDefault) const;
};

// In registration order.
const std::vector<FrameworkParameter>& frameworkParameters();
// Whether the effect registered its own motion sensitivity before the
// framework's parameters: it then brings its own motion controls, and the
// framework registers none of its four.
bool hasOwnMotionControls(const ffgl::CFFGLPluginManager& registered);

// Reads, once per frame, every framework parameter into FrameParameters.
// The parameters are found by name once, when the effect has registered
// them (the effect's own parameter of the same name counts too); each frame
// then reads them by index. A parameter the effect does not have leaves its
// member at the fallback, FrameParameters' initial value.
class FrameParameterReader {
public:
    void resolve(const ffgl::CFFGLPluginManager& parameters);
    FrameParameters read(const ffgl::CFFGLPluginManager& parameters) const;

private:
    struct Found {
        ffgl::uint32 index;
        float FrameParameters::*field;
    };
    std::vector<Found> found_;
};

}  // namespace orin
