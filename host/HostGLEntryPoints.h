// Loads the host's own GL entry points through GLEW for the context current
// on this thread (a plugin module loads its own, ffgl/GLLoader).
#pragma once

namespace orin::host {

// Calls glewInit with glewExperimental set. GLEW built for GLX reports
// GLEW_ERROR_NO_GLX_DISPLAY under an EGL context after loading the core
// entry points anyway, so success means: the GL 4.1 entry points the host
// and plugins need are really there. Throws HostError otherwise.
void loadHostGLEntryPoints();

}  // namespace orin::host
