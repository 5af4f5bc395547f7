// Bottom of a plugin instance: the registered parameters and their current
// values. Everything the host asks about parameters is answered from here.
#pragma once

#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "ffgl/Param.h"

namespace ffgl {

struct ParameterDefinition {
    std::string name;         // also the fragment uniform's name
    std::string displayName;  // what the host shows
    uint32 type = FF_TYPE_STANDARD;
    float defaultValue = 0.0f;
    float minValue = 0.0f;
    float maxValue = 1.0f;
    std::vector<std::string> labels;  // option parameters only
    bool visible = true;

    bool isOption() const { return type == FF_TYPE_OPTION; }
};

class CFFGLPluginManager {
public:
    virtual ~CFFGLPluginManager() = default;

    int parameterCount() const { return static_cast<int>(parameters_.size()); }
    // nullptr for an index outside the registered list.
    const ParameterDefinition* parameter(uint32 index) const;
    // -1 when no parameter has that exact name.
    int findParameter(const std::string& name) const;

    // Stores a value sent by the host. Range values are kept inside their
    // range; option values are kept as sent (a fractional index is rounded
    // by whoever reads it). Non-finite values and bad indices are refused.
    bool setParameterValue(uint32 index, float value);
    // The value as the effect sees it: an option value outside its label
    // list reads 0. Returns 0 for a bad index.
    float parameterValue(uint32 index) const;
    // Value of the named parameter, or `fallback` when it is not registered.
    float parameterValue(const std::string& name, float fallback) const;

    // The value as text for the host's UI (the label for options).
    std::string parameterDisplayText(uint32 index) const;

    bool setParameterDisplayName(uint32 index, std::string displayName);

protected:
    void addParameter(const ParamRange& param);
    void addParameter(const ParamOption& param);

private:
    std::vector<ParameterDefinition> parameters_;
    std::vector<float> values_;
};

}  // namespace ffgl
