// Which plugin module a tool runs: the one given with --plugin, else the
// module installed with the tool or built in the same tree.
#pragma once

#include <string>

namespace orin::tools {

// `given` when not empty; otherwise, in this order: the installed layout,
// when the module is there (<prefix>/bin/<tool> -> <prefix>/lib/<multiarch>/
// orin-petalfall/Orin_Petalfall.so); the module built in this tree, when it
// exists; the build-tree layout next to the running executable
// (<build>/tools/<tool> -> <build>/plugin/Orin_Petalfall.so). Throws
// ToolError when no file is there.
std::string resolvePlugin(const std::string& given);

// The pass-through module the benchmarks measure the plugin against:
// `given`, else the one built in this tree, else <build>/plugin/ next to
// the executable's folder. Throws ToolError when no file is there.
std::string resolveReferenceModule(const std::string& given);

}  // namespace orin::tools
