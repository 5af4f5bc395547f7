/*
 * Keeps each registered parameter's definition and current value in two parallel lists, held at
 * the same length because addParameter appends to both. Host writes go through setParameterValue,
 * which clamps range values. Reads go through parameterValue, which turns an option index outside
 * the labels into 0, and the display text builds on those reads.
 */
#include "ffgl/CFFGLPluginManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ffgl {

const ParameterDefinition* CFFGLPluginManager::parameter(uint32 index) const {
    return index < parameters_.size() ? &parameters_[index] : nullptr;
}

int CFFGLPluginManager::findParameter(const std::string& name) const {
    // Linear search; the first exact match wins.
    for (size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].name == name) return static_cast<int>(i);
    return -1;
}

bool CFFGLPluginManager::setParameterValue(uint32 index, float value) {
    const ParameterDefinition* definition = parameter(index);
    // Non-finite values are refused first, because clamping would pass NaN through unchanged.
    if (!definition || !std::isfinite(value)) return false;
    if (!definition->isOption()) value = std::clamp(value, definition->minValue, definition->maxValue);
    values_[index] = value;
    return true;
}

float CFFGLPluginManager::parameterValue(uint32 index) const {
    const ParameterDefinition* definition = parameter(index);
    if (!definition) return 0.0f;
    const float value = values_[index];
    // Example: with three labels, 2.6 reads back as sent, while 3.0 or -0.5 read 0.
    if (definition->isOption() && !(value >= 0.0f && value < static_cast<float>(definition->labels.size())))
        return 0.0f;
    return value;
}

float CFFGLPluginManager::parameterValue(const std::string& name, float fallback) const {
    const int index = findParameter(name);
    return index < 0 ? fallback : parameterValue(static_cast<uint32>(index));
}

std::string CFFGLPluginManager::parameterDisplayText(uint32 index) const {
    const ParameterDefinition* definition = parameter(index);
    if (!definition) return {};
    const float value = parameterValue(index);
    if (definition->isOption()) {
        if (definition->labels.empty()) return {};
        const long last = static_cast<long>(definition->labels.size()) - 1;
        // The value is rounded to the nearest label and clamped into the list. Example: 1.6 with
        // three labels shows the third label.
        return definition->labels[static_cast<size_t>(std::clamp(std::lround(value), 0L, last))];
    }
    char text[32];
    // Range values show three decimals, such as 0.250.
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    return text;
}

bool CFFGLPluginManager::setParameterDisplayName(uint32 index, std::string displayName) {
    if (index >= parameters_.size()) return false;
    parameters_[index].displayName = std::move(displayName);
    return true;
}

void CFFGLPluginManager::addParameter(const ParamRange& param) {
    ParameterDefinition definition;
    definition.name = param.name();
    definition.displayName = param.name();
    definition.type = FF_TYPE_STANDARD;
    definition.defaultValue = param.defaultValue();
    definition.minValue = param.minValue();
    definition.maxValue = param.maxValue();
    parameters_.push_back(std::move(definition));
    values_.push_back(param.defaultValue());
}

void CFFGLPluginManager::addParameter(const ParamOption& param) {
    ParameterDefinition definition;
    definition.name = param.name();
    definition.displayName = param.name();
    definition.type = FF_TYPE_OPTION;
    definition.labels = param.labels();
    definition.defaultValue = static_cast<float>(param.defaultIndex());
    definition.minValue = 0.0f;
    // An option's range runs from 0 to the last label index, or is 0 for an empty label list, so
    // min and max never cross.
    definition.maxValue = param.labels().empty() ? 0.0f : static_cast<float>(param.labels().size() - 1);
    const float defaultValue = definition.defaultValue;
    parameters_.push_back(std::move(definition));
    values_.push_back(defaultValue);
}

}  // namespace ffgl
