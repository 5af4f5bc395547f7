// Text rules of the main-program assembly: call-site rewriting, entry and
// coordinate renaming, and the order of the assembled pieces.
#include "framework/ShaderAssembly.h"

#include <gtest/gtest.h>

#include <string>

#include "finite_guard_glsl.h"
#include "framework_glsl.h"
#include "petalfall_glsl.h"

namespace orin {
namespace {

// Matching restarts one character after each hit, so overlapping matches count: "aa" in "aaa"
// gives 2. An empty needle matches at every index and at the end, giving text.size() + 1.
std::size_t countOf(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + 1)) ++count;
    return count;
}

// One text-rewriting case: the name labels the generated test, and expected is the exact output
// for input.
struct TextCase {
    const char* name;
    const char* input;
    const char* expected;
};

// Lets googletest print a failing parameter as its name rather than as raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// ---- rewriteSafeMath ----

class RewriteSafeMath : public ::testing::TestWithParam<TextCase> {};

// Each case passes its input through rewriteSafeMath and requires byte-for-byte equality with
// expected, so any change to the surrounding text also fails.
TEST_P(RewriteSafeMath, RewritesOnlyCallSites) {
    EXPECT_EQ(rewriteSafeMath(GetParam().input), GetParam().expected);
}

// The cases pin down the call-site rule. A name is rewritten only when spaces or tabs, not a line
// break, lead to the parenthesis, and when no letter, digit, underscore or dot precedes it. Text
// inside comments is still rewritten, and names that are already guarded stay as they are.
INSTANTIATE_TEST_SUITE_P(
    CallSiteRule, RewriteSafeMath,
    ::testing::Values(
        TextCase{"AllSevenNames",
                 "smoothstep(a,b,x)+normalize(v)+sqrt(x)+pow(x,y)+atan(y,x)+log2(x)+log(x)",
                 "fxSmoothstep(a,b,x)+fxNormalize(v)+fxSqrt(x)+fxPow(x,y)+fxAtan(y,x)+fxLog2(x)+fxLog(x)"},
        TextCase{"SpacesBeforeParenKept", "x = pow  (a, b);", "x = fxPow  (a, b);"},
        TextCase{"TabBeforeParenKept", "x = sqrt\t(a);", "x = fxSqrt\t(a);"},
        TextCase{"LineBreakBeforeParen", "x = pow\n(a, b);", "x = pow\n(a, b);"},
        TextCase{"SpaceThenLineBreak", "x = pow \n(a, b);", "x = pow \n(a, b);"},
        TextCase{"MemberAccess", "x = m.pow(a, b);", "x = m.pow(a, b);"},
        TextCase{"LetterBefore", "x = mypow(a, b);", "x = mypow(a, b);"},
        TextCase{"DigitBefore", "x = v2sqrt(a);", "x = v2sqrt(a);"},
        TextCase{"UnderscoreBefore", "x = _sqrt(a);", "x = _sqrt(a);"},
        TextCase{"InverseSqrtUntouched", "x = inversesqrt(a);", "x = inversesqrt(a);"},
        TextCase{"Log2NotTakenByLog", "log2(x) + log(y)", "fxLog2(x) + fxLog(y)"},
        TextCase{"LongerNameNotACall", "float powder = pow2 + logx;", "float powder = pow2 + logx;"},
        TextCase{"NestedInMix", "mix(a, b, smoothstep(0.0, 1.0, t))", "mix(a, b, fxSmoothstep(0.0, 1.0, t))"},
        TextCase{"NestedSameName", "pow(pow(a, b), c)", "fxPow(fxPow(a, b), c)"},
        TextCase{"OperatorBefore", "a*sqrt(b)-(atan(c))", "a*fxSqrt(b)-(fxAtan(c))"},
        TextCase{"AlreadyGuarded",
                 "fxSmoothstep(a,b,x) fxNormalize(v) fxSqrt(x) fxPow(x,y) fxAtan(y,x) fxLog2(x) fxLog(x)",
                 "fxSmoothstep(a,b,x) fxNormalize(v) fxSqrt(x) fxPow(x,y) fxAtan(y,x) fxLog2(x) fxLog(x)"},
        TextCase{"StartOfText", "sqrt(x)", "fxSqrt(x)"},
        TextCase{"EndOfText", "y = sqrt", "y = sqrt"},
        TextCase{"EndOfTextAfterSpaces", "y = sqrt \t", "y = sqrt \t"},
        TextCase{"InsideComment", "// sqrt(x)\n", "// fxSqrt(x)\n"},
        TextCase{"CaseSensitive", "Pow(x) SQRT(x)", "Pow(x) SQRT(x)"},
        TextCase{"NoNames", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The guarded names must not match any rule again, so the rewrite is stable.
TEST(RewriteSafeMathText, IsIdempotentOnTheAssembledLibrary) {
    // The common header and the wrapper together give a large real input; a second pass must leave
    // the first pass's output unchanged.
    const std::string once = rewriteSafeMath(std::string(glsl::common) + glsl::wrapper_main);
    EXPECT_EQ(rewriteSafeMath(once), once);
}

// ---- entry and coordinate renaming ----

class ReplaceEntryPoint : public ::testing::TestWithParam<TextCase> {};

// Only the exact text "void main()" is matched, and only its first occurrence, so extra spaces, "(
// )" or "(void)" leave the entry untouched.
TEST_P(ReplaceEntryPoint, RenamesFirstExactEntryOnly) {
    EXPECT_EQ(replaceEntryPoint(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    EntryRule, ReplaceEntryPoint,
    ::testing::Values(
        TextCase{"Exact", "void main() {}", "void fxMainOrin() {}"},
        TextCase{"AfterOtherCode", "float f() { return 1.0; }\nvoid main() {}",
                 "float f() { return 1.0; }\nvoid fxMainOrin() {}"},
        TextCase{"FirstOccurrenceOnly", "void main() {}\nvoid main() {}", "void fxMainOrin() {}\nvoid main() {}"},
        TextCase{"ExtraSpaceBeforeName", "void  main() {}", "void  main() {}"},
        TextCase{"SpaceInParens", "void main( ) {}", "void main( ) {}"},
        TextCase{"VoidParameter", "void main(void) {}", "void main(void) {}"},
        TextCase{"NoEntry", "float x;", "float x;"}),
    [](const auto& info) { return std::string(info.param.name); });

// The coordinate rule is a plain substring replacement with no word-boundary check, as the
// SuffixOfLongerName and Adjacent cases show: my_i_uv becomes my_fxUV.
class ReplaceCoordinate : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReplaceCoordinate, RenamesEverySubstring) {
    EXPECT_EQ(replaceCoordinate(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    CoordinateRule, ReplaceCoordinate,
    ::testing::Values(
        TextCase{"EveryOccurrence", "vec2 a = i_uv / maxUV; vec2 b = i_uv;", "vec2 a = fxUV / maxUV; vec2 b = fxUV;"},
        TextCase{"SuffixOfLongerName", "vec2 my_i_uv = i_uv;", "vec2 my_fxUV = fxUV;"},
        TextCase{"PrefixOfLongerName", "i_uvScaled", "fxUVScaled"},
        TextCase{"Adjacent", "i_uvi_uv", "fxUVfxUV"},
        TextCase{"NotQuiteTheName", "i__uv I_UV iuv", "i__uv I_UV iuv"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- order of the assembled text ----

const char* const kMarkerEffect =
    "// marker effect\n"
    "void main() {\n"
    "    fragColor = vec4(i_uv, pow(1.0, 2.0), 1.0);\n"
    "}\n";

// Expected right after the switch defines in every case below. fxUV is the global that the
// effect's renamed i_uv refers to, and the wrapper assigns it, as checked further down.
const char* const kDeclarationLines =
    "vec2 fxUV;\n"
    "vec2 fxUV0;\n"
    "uniform sampler2D revealField;\n"
    "uniform sampler2D inertiaField;\n"
    "uniform float fxInertiaPre;\n";

// A pair of switches and the exact #define lines that must open the assembled text.
struct SwitchCase {
    AssemblySwitches switches;
    const char* lines;
};

class AssembledText : public ::testing::TestWithParam<SwitchCase> {};

// The text is walked with a running offset: each piece must start exactly where the previous one
// ended, so any reordering, gap or extra text between pieces fails the next compare.
TEST_P(AssembledText, HasPiecesInOrder) {
    const std::string text = assembleMainProgramText(kMarkerEffect, GetParam().switches);

    std::size_t at = 0;
    const std::string switchLines = GetParam().lines;
    ASSERT_EQ(text.compare(at, switchLines.size(), switchLines), 0) << text.substr(0, 200);
    at += switchLines.size();

    const std::string declarations = kDeclarationLines;
    ASSERT_EQ(text.compare(at, declarations.size(), declarations), 0);
    at += declarations.size();

    // The non-finite guard as it is: it calls no rewritten built-in.
    const std::string guard = glsl::finite_guard;
    ASSERT_EQ(text.compare(at, guard.size(), guard), 0) << "non-finite guard missing";
    at += guard.size();

    // Byte for byte the block itself: its bodies call the real built-ins.
    const std::string safeMath = glsl::safe_math;
    ASSERT_EQ(text.compare(at, safeMath.size(), safeMath), 0) << "safe-math block changed";
    at += safeMath.size();

    // Unlike the guard and the safe-math block, the common header appears in its rewritten form.
    const std::string header = rewriteSafeMath(glsl::common);
    ASSERT_EQ(text.compare(at, header.size(), header), 0) << "header missing or not rewritten";
    at += header.size();

    // The marker effect after both renamings: main becomes fxMainOrin, i_uv becomes fxUV and pow
    // becomes fxPow.
    const std::string effect =
        "// marker effect\n"
        "void fxMainOrin() {\n"
        "    fragColor = vec4(fxUV, fxPow(1.0, 2.0), 1.0);\n"
        "}\n";
    ASSERT_EQ(text.compare(at, effect.size(), effect), 0) << text.substr(at, 200);
    at += effect.size();

    // The wrapper keeps its own i_uv and its built-ins are guarded.
    EXPECT_EQ(text.substr(at), rewriteSafeMath(glsl::wrapper_main));
    // Both searches start at the wrapper, so a match can only come from the wrapper text.
    EXPECT_NE(text.find("fxUV = i_uv;", at), std::string::npos);
    EXPECT_NE(text.find("fxSmoothstep(0.0015, 0.005, dl)", at), std::string::npos);
}

// The first switch sets FX_GENERIC_INERTIA and the second sets FX_MOTION_REVEAL; FX_MAKE_3D is 0
// in all four cases.
INSTANTIATE_TEST_SUITE_P(
    Switches, AssembledText,
    ::testing::Values(
        SwitchCase{{true, true}, "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n"},
        SwitchCase{{true, false}, "#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n"},
        SwitchCase{{false, true}, "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n"},
        SwitchCase{{false, false}, "#define FX_GENERIC_INERTIA 0\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 0\n"}));

// ---- the Petalfall text as the plugin assembles it ----

TEST(PetalfallText, KeepsGenericInertiaApplicable) {
    // The effect must name neither bodyVel nor inertia, must have exactly one void main() and must
    // use i_uv, which the entry and coordinate rules then rename.
    const std::string source = glsl::petalfall;
    EXPECT_EQ(source.find("bodyVel"), std::string::npos);
    EXPECT_EQ(source.find("inertia"), std::string::npos);
    EXPECT_EQ(countOf(source, "void main()"), 1u);
    EXPECT_NE(source.find("i_uv"), std::string::npos);
}

TEST(PetalfallText, AssemblesWithOneEffectEntryAndNoRawCoordinate) {
    const std::string text = assembleMainProgramText(glsl::petalfall, {true, true});
    // rfind with start position 0 can only match at position 0, so this checks that the text
    // begins with the defines.
    EXPECT_EQ(text.rfind("#define FX_GENERIC_INERTIA 1\n#define FX_MAKE_3D 0\n#define FX_MOTION_REVEAL 1\n", 0), 0u);
    EXPECT_EQ(countOf(text, "void fxMainOrin()"), 1u);

    const std::string wrapper = rewriteSafeMath(glsl::wrapper_main);
    // The effect part lies between the end of the rewritten header and the start of the wrapper,
    // which is taken as the last wrapper.size() characters.
    const std::size_t effectStart = text.find(rewriteSafeMath(glsl::common)) + rewriteSafeMath(glsl::common).size();
    const std::size_t wrapperStart = text.size() - wrapper.size();
    ASSERT_EQ(text.compare(wrapperStart, wrapper.size(), wrapper), 0);
    const std::string effectPart = text.substr(effectStart, wrapperStart - effectStart);
    // Every i_uv in the effect part must have been renamed; only the wrapper keeps it.
    EXPECT_EQ(effectPart.find("i_uv"), std::string::npos);
    EXPECT_NE(effectPart.find("fxUV / maxUV"), std::string::npos);
    // The effect's own pow and smoothstep calls reach the compiler guarded
    // (its flowers need no atan: their petals follow from the vectors).
    EXPECT_NE(effectPart.find("fxPow(abs(z4.yx), vec2(1.3))"), std::string::npos);
    EXPECT_NE(effectPart.find("fxSmoothstep(e1 - aa, e1 + aa, r)"), std::string::npos);
    // The effect part is a fixed point of rewriteSafeMath, so no unguarded call site of the seven
    // names remains in it.
    EXPECT_EQ(effectPart, rewriteSafeMath(effectPart));
}

}  // namespace
}  // namespace orin
