// Where a tool finds the plugin module when no --plugin is given.
#pragma once

#include <string>

namespace orin::tools {

// `builtPath`, the module built in the same tree, when it exists (the tools
// pass ORIN_DEFAULT_PLUGIN_PATH, or nullptr without one); otherwise the
// build-tree layout next to the running executable:
// <build>/tools/<tool> -> <build>/plugin/Orin_Petalfall.so.
std::string defaultPluginPath(const char* builtPath);

}  // namespace orin::tools
