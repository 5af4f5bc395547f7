// What --version prints: the tool's name and the project's one version,
// the version the plugin registers and the packages carry.
#pragma once

#include <string>

namespace orin::tools {

// "orin-render 1.0.0"
std::string versionLine(const std::string& tool);

}  // namespace orin::tools
