#include "pipeline/FieldProgram.h"

#include "pipeline_glsl.h"

namespace orin {

bool compileFieldProgram(ffgl::ShaderProgram& program, const char* fragmentText, const char* label,
                         std::initializer_list<const char*> samplers) {
    if (!program.compile(glsl::field_vertex, fragmentText, label)) return false;
    int unit = 0;
    for (const char* sampler : samplers) program.setSampler(sampler, unit++);
    return true;
}

}  // namespace orin
