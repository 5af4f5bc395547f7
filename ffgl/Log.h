// Diagnostic text of the plugin layer. Lines go to the host's log callback
// when the host registered one, to the debugger output and to stderr.
#pragma once

#include <string>

#include "ffgl/FFGLTypes.h"

namespace ffgl {

void setLogCallback(LogCallbackFunc callback);
void logLine(const std::string& line);

}  // namespace ffgl
