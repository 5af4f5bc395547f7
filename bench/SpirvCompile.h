// A GLSL fragment text compiled to SPIR-V the way orin-gpu-estimate counts
// it: Debian's reference compiler (glslangValidator, package glslang-tools)
// for OpenGL SPIR-V, then its optimiser (spirv-opt, package spirv-tools)
// with every loop marked for unrolling, so that what a GPU's compiler would
// unroll and fold is unrolled and folded before counting (SpirvCost.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orin::bench {

struct SpirvTools {
    std::string glslangValidator = "glslangValidator";
    std::string spirvOpt = "spirv-opt";
};

// The text with the control-flow attributes extension enabled after its
// "#version" line and [[unroll]] in front of every "for" and "do" loop.
std::string withLoopsMarkedForUnrolling(const std::string& glsl);

// Compiles and optimises; throws std::runtime_error with the tools' output
// when either fails.
std::vector<std::uint32_t> compileFragmentToSpirv(const std::string& glsl, const SpirvTools& tools = {});

}  // namespace orin::bench
