/*
 * Builds a framework pass's fragment text by splicing the switches and the finite guard in after
 * its version line, then compiles it with the shared field vertex stage and points its samplers at
 * consecutive units.
 */
#include "pipeline/FieldProgram.h"

#include "finite_guard_glsl.h"
#include "pipeline_glsl.h"

namespace orin {

bool compileFieldProgram(ffgl::ShaderProgram& program, const char* fragmentText, const char* label,
                         std::initializer_list<const char*> samplers, const char* switches) {
    if (!program.compile(glsl::field_vertex, fieldProgramText(fragmentText, switches), label))
        return false;
    int unit = 0;
    // Units count up from 0 in list order; an empty list sets no sampler.
    for (const char* sampler : samplers) program.setSampler(sampler, unit++);
    return true;
}

std::string fieldProgramText(const char* fragmentText, const char* switches) {
    return withTextAfterVersion(fragmentText, (std::string(switches) + glsl::finite_guard).c_str());
}

std::string withTextAfterVersion(const char* passText, const char* insert) {
    const std::string text(passText);
    const std::size_t firstLineEnd = text.find('\n');
    // With no newline the whole text counts as the version line and the insert goes at the end.
    // E.g. "#version 330\n..." has its newline at index 12, so the cut is 13.
    const std::size_t cut = firstLineEnd == std::string::npos ? text.size() : firstLineEnd + 1;
    return text.substr(0, cut) + insert + "#line 2\n" + text.substr(cut);
}

}  // namespace orin
