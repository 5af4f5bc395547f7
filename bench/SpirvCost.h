// What one invocation of a fragment shader costs a GPU, counted from its
// SPIR-V form (glslangValidator's output, optimised and unrolled by
// spirv-opt, SpirvCompile.h): texture reads, arithmetic and special-function
// operations, for the per-pass estimate of orin-gpu-estimate.
//
// Counting rules, each an approximation stated in bench/README.md:
//  - every image sample, fetch or gather is one texture read;
//  - an arithmetic instruction counts one operation per component of its
//    result (dot products and matrix products one multiply-add per term);
//    moves, swizzles, constructs, loads of uniforms and phis count nothing;
//  - special functions (sin, cos, exp, log, pow, sqrt, inversesqrt,
//    division) count apart, one per component (pow two);
//  - a branch whose condition the given uniform values decide counts the
//    side taken; any other branch its costlier side (one path per pixel:
//    divergence within a group of pixels is not modelled);
//  - a loop whose trip count follows from constants and those uniforms
//    counts its body that many times; any other loop the number of
//    iterations assumed for it (`unknownLoopIterations`, in the order the
//    program meets such loops, else 1).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orin::bench {

struct ShaderCost {
    double textureReads = 0.0;
    double arithmetic = 0.0;
    double special = 0.0;
};

struct CostInputs {
    // Values of scalar uniforms by name (an option parameter as its index).
    std::map<std::string, double> uniforms;
    std::vector<double> unknownLoopIterations;
};

struct CostReport {
    ShaderCost perInvocation;
    int countedLoops = 0;  // trip count worked out
    int assumedLoops = 0;  // trip count taken from the assumptions
};

// Throws std::runtime_error when the words are not a SPIR-V module with a
// fragment entry point, or when the control flow is not structured.
CostReport costOfFragmentShader(const std::vector<std::uint32_t>& spirv, const CostInputs& inputs);

}  // namespace orin::bench
