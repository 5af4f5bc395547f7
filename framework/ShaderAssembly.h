// Builds the main program's fragment text from an effect's own fragment code:
// renames its entry and pixel coordinate, puts the switch and declaration
// lines, the non-finite guard, the safe-math block and the common library
// around it, appends the wrapper main and routes the numeric built-ins to
// their guarded versions.
// Pure text work: no GL.
#pragma once

#include <string>

namespace orin {

// Replaces the first exact "void main()" by "void fxMainOrin()"; later ones and
// other spellings stay as they are.
std::string replaceEntryPoint(const std::string& source);

// Replaces every "i_uv" by "fxUV", also inside longer identifiers.
std::string replaceCoordinate(const std::string& source);

// Rewrites call sites of smoothstep, normalize, sqrt, pow, atan, log2 and log
// (in that order) to fxSmoothstep ... fxLog. A call site is the name not
// preceded by a letter, digit, '.' or '_', followed (after spaces and tabs
// only) by '('.
std::string rewriteSafeMath(const std::string& text);

struct AssemblySwitches {
    bool genericInertia;
    bool motionReveal;
};

// The main program text that follows the SDK prologue and parameter uniforms:
// switch lines, declaration lines, the non-finite guard (finite_guard.glsl)
// and the safe-math block unchanged, then
// rewriteSafeMath(common header + renamed effect source + wrapper main).
std::string assembleMainProgramText(const std::string& effectSource, AssemblySwitches switches);

}  // namespace orin
