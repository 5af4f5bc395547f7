/*
 * Builds the main fragment program from an effect's source by plain text edits. The first "void
 * main()" becomes fxMainOrin, every "i_uv" becomes fxUV, and calls to seven numeric built-ins are
 * renamed to guarded versions. rewriteCallSites does the renaming with two checks: one on the
 * character before a match and one on what follows it. assembleMainProgramText puts the switch
 * defines and declarations first, then the guard and safe-math blocks, then the rewritten common,
 * effect and wrapper text.
 */
#include "framework/ShaderAssembly.h"

#include <array>
#include <utility>

#include "finite_guard_glsl.h"
#include "framework_glsl.h"

namespace orin {
namespace {

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A name continues an identifier or follows a member access when the character
// before it is a letter, digit, '_' or '.'.
bool startsFreeStanding(const std::string& text, std::size_t pos) {
    // A match at the very start has nothing before it and counts as free-standing.
    if (pos == 0) return true;
    const char before = text[pos - 1];
    return !isAsciiLetterOrDigit(before) && before != '.' && before != '_';
}

// Only spaces and tabs may stand between the name and its '('.
bool followedByOpenParen(const std::string& text, std::size_t pos) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    return pos < text.size() && text[pos] == '(';
}

std::string rewriteCallSites(std::string text, const std::string& name, const std::string& guarded) {
    std::size_t pos = text.find(name);
    while (pos != std::string::npos) {
        // For example "a*sqrt (x)" matches, while "mysqrt(x)" and "v.sqrt(" fail the first check
        // and "sqrtA(" fails the second.
        if (startsFreeStanding(text, pos) && followedByOpenParen(text, pos + name.size())) {
            text.replace(pos, name.size(), guarded);
            // The search resumes past the inserted name, so the replacement itself is never
            // scanned again.
            pos = text.find(name, pos + guarded.size());
        } else {
            pos = text.find(name, pos + 1);
        }
    }
    return text;
}

}  // namespace

std::string replaceEntryPoint(const std::string& source) {
    static const std::string entry = "void main()";
    std::string result = source;
    const std::size_t pos = result.find(entry);
    if (pos != std::string::npos) result.replace(pos, entry.size(), "void fxMainOrin()");
    return result;
}

std::string replaceCoordinate(const std::string& source) {
    static const std::string from = "i_uv";
    static const std::string to = "fxUV";
    std::string result = source;
    for (std::size_t pos = result.find(from); pos != std::string::npos;
         pos = result.find(from, pos + to.size())) {
        result.replace(pos, from.size(), to);
    }
    return result;
}

std::string rewriteSafeMath(const std::string& text) {
    // No rule can match another rule's output ("fx" names continue with a
    // capital letter) and the log rule skips "log2(" (a digit follows "log").
    static const std::array<std::pair<const char*, const char*>, 7> pairs = {{
        {"smoothstep", "fxSmoothstep"},
        {"normalize", "fxNormalize"},
        {"sqrt", "fxSqrt"},
        {"pow", "fxPow"},
        {"atan", "fxAtan"},
        {"log2", "fxLog2"},
        {"log", "fxLog"},
    }};
    std::string result = text;
    // Each pass works on the previous pass's output, in the table's order.
    for (const auto& [name, guarded] : pairs) result = rewriteCallSites(std::move(result), name, guarded);
    return result;
}

std::string assembleMainProgramText(const std::string& effectSource, AssemblySwitches switches) {
    std::string text;
    text += std::string("#define FX_GENERIC_INERTIA ") + (switches.genericInertia ? "1" : "0") + "\n";
    // FX_MAKE_3D is always 0; no switch controls it.
    text += "#define FX_MAKE_3D 0\n";
    text += std::string("#define FX_MOTION_REVEAL ") + (switches.motionReveal ? "1" : "0") + "\n";
    text +=
        "vec2 fxUV;\n"
        "vec2 fxUV0;\n"
        "uniform sampler2D revealField;\n"
        "uniform sampler2D inertiaField;\n"
        "uniform float fxInertiaPre;\n";
    // These two blocks are appended outside rewriteSafeMath, so the built-in calls inside them
    // stay unguarded.
    text += glsl::finite_guard;
    text += glsl::safe_math;
    const std::string effect = replaceCoordinate(replaceEntryPoint(effectSource));
    text += rewriteSafeMath(std::string(glsl::common) + effect + glsl::wrapper_main);
    return text;
}

}  // namespace orin
