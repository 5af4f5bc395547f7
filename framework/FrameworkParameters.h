// The framework's parameters: registered after the effect's own, read by
// every frame. One table holds each of them once, with what the host sees
// (name, kind, range or labels, default) and the FrameParameters member the
// frame reads it into. A parameter's default is the frame's fallback for it
// (that member's initial value) unless its row says otherwise, so each
// value is written once. Display names are not in the table: every
// parameter, the effect's too, is shown with spaces for underscores
// (displayNameFor).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ffgl/CFFGLPluginManager.h"
#include "pipeline/FrameInputs.h"

namespace orin {

// What an effect's person mask starts from: the defaults of "Scope" and
// "Mask_Source". A value outside these three is taken as PersonAlpha.
enum class MaskDefault {
    PersonAlpha = 0,    // "Person", from the input's alpha ("Alpha (OrinAlpha)")
    PersonLumaKey = 1,  // "Person", from a luma key: an effect made for opaque input
    FullFrame = 2,      // "Full Frame": an effect made for the whole frame
};

struct FrameworkParameter {
    const char* name = nullptr;  // also the fragment uniform
    float FrameParameters::*field = nullptr;
    // Range parameters: the range. Options: the labels.
    float minValue = 0.0f;
    float maxValue = 1.0f;
    std::vector<std::string> labels;
    // The default, where it is not the frame's fallback (for options a
    // label index).
    std::optional<float> ownDefault;
    // One of the four motion controls, registered only for an effect
    // without its own.
    bool motionControl = false;
    // An option whose default follows the effect's mask default: `label`
    // for `maskDefault`.
    struct MaskDefaultCase {
        MaskDefault maskDefault;
        unsigned label;
    };
    std::optional<MaskDefaultCase> maskDefaultCase;

    bool isOption() const { return !labels.empty(); }
    // The value registered as the default (for options a label index).
    float defaultValue(MaskDefault maskDefault) const;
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
