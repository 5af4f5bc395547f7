// One --param Name=value as our tools take it on their command lines, split
// but not yet checked against the plugin's parameters.
#pragma once

#include <string>

namespace orin::tools {

struct ParameterAssignment {
    std::string name;
    std::string value;
};

// "Name=value" -> {Name, value}; splits at the first '='. Throws Error (the
// tool's own usage error, built from a message) for a missing '=', an empty
// name or an empty value.
template <typename Error>
ParameterAssignment parseParameterAssignment(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) throw Error("--param needs Name=value, got '" + text + "'");
    ParameterAssignment assignment{text.substr(0, equals), text.substr(equals + 1)};
    if (assignment.name.empty()) throw Error("--param '" + text + "' has no parameter name before '='");
    if (assignment.value.empty()) throw Error("--param '" + text + "' has no value after '='");
    return assignment;
}

}  // namespace orin::tools
