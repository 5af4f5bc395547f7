// The framework's own passes share one vertex stage (the full-screen quad
// with its uv passed through); each brings its fragment text.
#pragma once

#include <initializer_list>

#include "ffgl/ShaderProgram.h"

namespace orin {

// Compiles a framework pass's program and points its samplers at texture
// units 0, 1, 2 ... in the order given, once: the pass binds its textures on
// those units. False (with the compiler's log printed) on failure.
bool compileFieldProgram(ffgl::ShaderProgram& program, const char* fragmentText, const char* label,
                         std::initializer_list<const char*> samplers);

}  // namespace orin
