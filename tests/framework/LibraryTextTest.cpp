// The library texts declare what effects of the family compile against: the
// framework uniforms of the common header and exactly the guarded overloads.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "framework_glsl.h"

namespace orin {
namespace {

TEST(CommonHeader, DeclaresEveryFrameworkUniform) {
    const std::string header = glsl::common;
    const char* const declarations[] = {
        "uniform vec2 maxUV;",         "uniform sampler2D maskField;", "uniform vec2 fieldTexel;",
        "uniform float beatClock;",    "uniform sampler2D motionField;", "uniform sampler2D physField;",
        "uniform sampler2D stateTex;", "uniform vec2 stateTexel;",     "uniform float stateDt;",
        "uniform int stateIter;",      "uniform sampler2D echoTex0;",  "uniform sampler2D echoTex1;",
        "uniform sampler2D echoTex2;", "uniform sampler2D echoTex3;",  "uniform vec4 echoAge;",
        "uniform int echoCount;",      "uniform sampler2D preTex;",    "uniform vec2 preTexel;",
        "#define PI 3.14159265359",    "#define TAU 6.28318530718"};
    for (const char* line : declarations) EXPECT_NE(header.find(line), std::string::npos) << line;
}

// Effects rely on these exact overloads; an extra one could make a call that
// fails on the plugin's target compilers resolve here.
TEST(SafeMathBlock, DefinesExactlyTheGuardedOverloads) {
    const std::set<std::string> expected = {
        "float fxPow(float,float)", "vec2 fxPow(vec2,vec2)", "vec3 fxPow(vec3,vec3)", "vec4 fxPow(vec4,vec4)",
        "float fxSqrt(float)", "vec2 fxSqrt(vec2)", "vec3 fxSqrt(vec3)", "vec4 fxSqrt(vec4)",
        "float fxLog(float)", "vec3 fxLog(vec3)", "float fxLog2(float)", "vec3 fxLog2(vec3)",
        "float fxAtan(float,float)", "float fxAtan(float)",
        "vec2 fxNormalize(vec2)", "vec3 fxNormalize(vec3)", "vec4 fxNormalize(vec4)",
        "float fxSmoothstep(float,float,float)", "vec2 fxSmoothstep(float,float,vec2)",
        "vec3 fxSmoothstep(float,float,vec3)", "vec4 fxSmoothstep(float,float,vec4)",
        "vec2 fxSmoothstep(vec2,vec2,vec2)", "vec3 fxSmoothstep(vec3,vec3,vec3)",
        "vec4 fxSmoothstep(vec4,vec4,vec4)"};

    // Function definitions: a return type at the start of a line, a name and
    // typed parameters.
    const std::string block = glsl::safe_math;
    const std::regex definition(R"(^(\w+)\s+(\w+)\s*\(([^)]*)\)\s*\{)", std::regex::multiline);
    const std::regex parameterType(R"((\w+)\s+\w+\s*(,|$))");
    std::set<std::string> found;
    for (std::sregex_iterator it(block.begin(), block.end(), definition), end; it != end; ++it) {
        std::string signature = (*it)[1].str() + " " + (*it)[2].str() + "(";
        const std::string parameters = (*it)[3].str();
        bool first = true;
        for (std::sregex_iterator p(parameters.begin(), parameters.end(), parameterType); p != end; ++p) {
            signature += (first ? "" : ",") + (*p)[1].str();
            first = false;
        }
        found.insert(signature + ")");
    }
    EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace orin
