/*
 * Builds the --version line from the tool's name and the project version compiled in.
 */
#include "tools/common/ToolVersion.h"

#include "orin_version.h"

namespace orin::tools {

std::string versionLine(const std::string& tool) { return tool + " " + ORIN_VERSION_STRING; }

}  // namespace orin::tools
