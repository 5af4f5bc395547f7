// orin-gpu-estimate's counting, on a small shader whose cost is known: the
// texture reads, arithmetic and special functions of one pixel, with a
// branch decided by a given uniform, a branch left to the costlier side, a
// loop the compiler unrolls, one whose trip count is simulated and one whose
// count is assumed.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "bench/SpirvCompile.h"
#include "bench/SpirvCost.h"

namespace orin::bench {
namespace {

SpirvTools referenceTools() {
    SpirvTools tools;
    tools.glslangValidator = ORIN_GLSLANG_VALIDATOR;
    tools.spirvOpt = ORIN_SPIRV_OPT;
    return tools;
}

bool toolsFound() { return !std::string(ORIN_GLSLANG_VALIDATOR).empty() && !std::string(ORIN_SPIRV_OPT).empty(); }

// Every operation is on a value the compiler cannot fold, and every branch
// side holds a texture read, so that no side is turned into a select.
const char* kShader = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D tex;
uniform float gain;     // given: its branch is decided
uniform float unknown;  // not given: the costlier side counts
void main()
{
    vec4 a = texture(tex, uv);                                  // 1 read
    for (int i = 0; i < 4; ++i)                                 // unrolled:
        a += texture(tex, uv * float(i + 2));                   //   4 x (1 read, 2 mul, 4 add)
    if (gain > 1.0)                                             // 1 compare
        a += texture(tex, uv * 3.5);                            // taken: 1 read, 2 mul, 4 add
    else
        a += exp(texture(tex, uv * 5.5));                       // not taken
    if (unknown > 0.5)                                          // 1 compare
        a += sqrt(texture(tex, uv * 7.5));                      // costlier: 1 read, 2 mul, 4 sqrt, 4 add
    int j = 0;
    do {                                                        // 3 trips:
        a += texture(tex, uv + float(j) * unknown);             //   1 read, 1 convert, 1 mul, 2 add, 4 add
        ++j;                                                    //   1 add, 1 compare
    } while (j < 3);
    uint bits = uint(unknown * 255.0);                          // 1 mul, 1 convert
    while (bits != 0u) {                                        // assumed 2.5 trips: 1 compare,
        bits &= bits - 1u;                                      //   1 sub, 1 and,
        a += texture(tex, uv.yx);                               //   1 read, 4 add
    }
    fragColor = a;
}
)";

TEST(SpirvCost, CountsWhatOnePixelOfAKnownShaderDoes) {
    if (!toolsFound()) GTEST_SKIP() << "glslangValidator or spirv-opt not found at configure time";
    CostInputs inputs;
    inputs.uniforms["gain"] = 2.0;
    inputs.unknownLoopIterations = {2.5};
    const CostReport report = costOfFragmentShader(compileFragmentToSpirv(kShader, referenceTools()), inputs);

    EXPECT_DOUBLE_EQ(report.perInvocation.textureReads, 1 + 4 + 1 + 1 + 3 + 2.5);
    EXPECT_DOUBLE_EQ(report.perInvocation.special, 4);
    EXPECT_EQ(report.countedLoops, 1) << "the do-while loop's three trips";
    EXPECT_EQ(report.assumedLoops, 1) << "the loop over the bits";
    // Arithmetic moves a little with what the optimiser folds; these are
    // the operations the comments above count.
    const double arithmetic = 4 * 6 + 1 + 6 + 1 + 6 + 3 * (1 + 1 + 2 + 4 + 1 + 1) + 2 + 2.5 * (1 + 2 + 4);
    EXPECT_NEAR(report.perInvocation.arithmetic, arithmetic, 4.0);
}

TEST(SpirvCost, TheGivenValueDecidesWhichSideCounts) {
    if (!toolsFound()) GTEST_SKIP() << "glslangValidator or spirv-opt not found at configure time";
    const std::vector<std::uint32_t> spirv = compileFragmentToSpirv(kShader, referenceTools());
    CostInputs taken, notTaken;
    taken.uniforms["gain"] = 2.0;
    notTaken.uniforms["gain"] = 0.5;
    const CostReport a = costOfFragmentShader(spirv, taken);
    const CostReport b = costOfFragmentShader(spirv, notTaken);
    // The other side reads as much and adds an exponential per component.
    EXPECT_DOUBLE_EQ(b.perInvocation.textureReads, a.perInvocation.textureReads);
    EXPECT_DOUBLE_EQ(b.perInvocation.special, a.perInvocation.special + 4);
}

TEST(SpirvCost, RefusesWhatIsNotAModule) {
    EXPECT_THROW(costOfFragmentShader({1, 2, 3, 4, 5, 6}, {}), std::runtime_error);
    if (!toolsFound()) return;
    EXPECT_THROW(compileFragmentToSpirv("#version 410 core\nvoid main() { undefined(); }\n", referenceTools()),
                 std::runtime_error);
}

}  // namespace
}  // namespace orin::bench
