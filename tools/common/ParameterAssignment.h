// One --param Name=value as our tools take it on their command lines, split
// but not yet checked against the plugin's parameters.
#pragma once

#include <string>

namespace orin::tools {

struct ParameterAssignment {
    std::string name;
    std::string value;
};

// "Name=value" -> {Name, value}; splits at the first '='. Throws UsageError
// for a missing '=', an empty name or an empty value.
ParameterAssignment parseParameterAssignment(const std::string& text);

}  // namespace orin::tools
