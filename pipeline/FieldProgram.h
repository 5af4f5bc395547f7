// The framework's own passes share one vertex stage (the full-screen quad
// with its uv passed through); each brings its fragment text.
#pragma once

#include <initializer_list>
#include <string>

#include "ffgl/ShaderProgram.h"

namespace orin {

// Compiles a framework pass's program and points its samplers at texture
// units 0, 1, 2 ... in the order given, once: the pass binds its textures on
// those units. The fragment text gets `switches` (a variant's "#define"
// lines, if any) and the non-finite guard (fxFinite, finite_guard.glsl)
// inserted after its "#version" line. False (with the compiler's log
// printed) on failure.
bool compileFieldProgram(ffgl::ShaderProgram& program, const char* fragmentText, const char* label,
                         std::initializer_list<const char*> samplers, const char* switches = "");

// The fragment text compileFieldProgram compiles: `fragmentText` with
// `switches` and the non-finite guard after its "#version" line. The shader
// check writes it out for the reference compiler.
std::string fieldProgramText(const char* fragmentText, const char* switches = "");

// passText with `insert` right after its "#version" line. A "#line 2" after
// the insert keeps the compiler's line numbers those of the pass's own file.
std::string withTextAfterVersion(const char* passText, const char* insert);

}  // namespace orin
