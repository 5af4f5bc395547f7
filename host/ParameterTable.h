// The parameters a plugin declared, as the host learned them through
// plugMain, plus lookup by name and parsing of user-given values. No GL here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orin::host {

struct ParameterInfo {
    std::uint32_t index = 0;
    std::string name;         // as registered (GET_PARAMETER_NAME), e.g. "Body_Tint"
    std::string displayName;  // GET_PARAM_DISPLAY_NAME, known once an instance exists
    std::uint32_t type = 10;  // ffgl::FF_TYPE_*
    float defaultValue = 0;   // plain value; for options the label index
    float minValue = 0;       // GET_RANGE; options: 0 .. count-1
    float maxValue = 1;
    std::string group;        // GET_PARAM_GROUP, may be empty
    bool visible = true;
    std::vector<std::string> elementLabels;  // options only
    std::vector<float> elementValues;        // options only

    bool isOption() const;
    bool isBoolean() const;  // BOOLEAN or EVENT
    bool isText() const;     // a text the host cannot set as a number
};

// "STANDARD", "OPTION", "BOOLEAN", ... or the number.
std::string parameterTypeName(std::uint32_t type);

class ParameterTable {
public:
    ParameterTable() = default;
    explicit ParameterTable(std::vector<ParameterInfo> parameters) : parameters_(std::move(parameters)) {}

    const std::vector<ParameterInfo>& all() const { return parameters_; }
    std::size_t size() const { return parameters_.size(); }
    const ParameterInfo& operator[](std::size_t index) const { return parameters_.at(index); }
    ParameterInfo& at(std::size_t index) { return parameters_.at(index); }

    // Finds a parameter by registered name, then by display name, then
    // ignoring case with ' ', '_' and '-' treated alike ("body tint" finds
    // "Body_Tint"). Throws ParameterError naming the known parameters when none
    // or more than one matches loosely.
    const ParameterInfo& find(const std::string& name) const;
    const ParameterInfo* tryFind(const std::string& name) const;

    // Turns user text into the plain value the plugin receives:
    //  - options: a label ("Gold", case-insensitive) or an index ("2");
    //  - booleans: true/false, on/off, yes/no, 1/0;
    //  - others: a number within [min, max].
    // Throws ParameterError that names the parameter and the accepted values.
    static float parseValue(const ParameterInfo& parameter, const std::string& text);

    // The inverse of parseValue: the text that gives `value` back. An
    // option's label (its index when it has no label there), a switch's
    // true or false, a number in the fewest digits that read back as the
    // same float.
    static std::string formatValue(const ParameterInfo& parameter, float value);

    // Throws ParameterError unless `value` is finite and in range (for options:
    // an integral index of an element).
    static void validateValue(const ParameterInfo& parameter, float value);

    // "Palette (OPTION: Ember|Gold|Ice, default Gold)" — for help and errors.
    static std::string describe(const ParameterInfo& parameter);

private:
    std::string knownNames() const;

    std::vector<ParameterInfo> parameters_;
};

}  // namespace orin::host
