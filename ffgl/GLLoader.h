// Loads the OpenGL 4.1 core entry points through GLEW, once per process.
#pragma once

#include <string>

namespace ffgl {

// Returns true when every entry point the plugin calls is loaded. Must be
// called with a GL context current. Retries on the next call after a failure.
bool loadGLEntryPoints(std::string* error);

}  // namespace ffgl
