// Where a tool finds the plugin module when no --plugin is given.
#pragma once

#include <string>

namespace orin::tools {

// In this order: the installed layout, when the module is there
// (<prefix>/bin/<tool> -> <prefix>/lib/<multiarch>/orin-petalfall/
// Orin_Petalfall.so, the path the build passes as ORIN_INSTALLED_PLUGIN,
// relative to the tool's folder); `builtPath`, the module built in the same
// tree, when it exists (the tools pass ORIN_DEFAULT_PLUGIN_PATH, or nullptr
// without one); otherwise the build-tree layout next to the running
// executable: <build>/tools/<tool> -> <build>/plugin/Orin_Petalfall.so.
std::string defaultPluginPath(const char* builtPath);

}  // namespace orin::tools
