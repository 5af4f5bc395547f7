// GL initialisation of an effect whose main program does not compile: it
// answers FF_FAIL, prints the compiler's log behind the stage's prefix, and
// leaves no GL object behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ffgl/Log.h"
#include "framework/FXBase.h"
#include "host/OrinHost.h"

namespace orin::pipetest {
namespace {

std::vector<std::string> gLogLines;
void captureLog(const char* line) { gLogLines.emplace_back(line); }

class BrokenEffect : public FXBase {
public:
    explicit BrokenEffect(const std::string& source) { ConfigureEffect(source, 0, MaskDefault::PersonAlpha); }
};

TEST(InitFailure, AMainProgramThatDoesNotCompileFailsInitialisationAndLeavesNothing) {
    const auto gl = host::GLContext::create();
    ffgl::setLogCallback(captureLog);
    struct Case {
        const char* what;
        const char* source;
    };
    const Case cases[] = {
        // Written with other spacing, the entry is not renamed: two mains.
        {"entry not written as void main()", "void  main() { fragColor = vec4(1.0); }"},
        // The guarded log has no vec2 form.
        {"a rewritten built-in without its overload", "void main() { fragColor = vec4(log(vec2(1.0)), 0.0, 1.0); }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gLogLines.clear();
        const host::GLObjectCensus before = host::GLObjectCensus::take();
        {
            BrokenEffect effect(c.source);
            EXPECT_EQ(effect.InitGL(ffgl::FFGLViewportStruct{0, 0, 64, 36}), ffgl::FF_FAIL);
        }
        // The program's name, then the prefix and the compiler's log. Debug
        // builds go on with the failed stage's numbered text.
        ASSERT_GE(gLogLines.size(), 2u);
        EXPECT_EQ(gLogLines[0], "in the main program:");
        EXPECT_EQ(gLogLines[1].rfind("Fragment Shader error: 0:", 0), 0u) << "the prefix, then the compiler's log";
        int errorLines = 0;
        for (const std::string& line : gLogLines) errorLines += line.find("Shader error: ") != std::string::npos;
        EXPECT_EQ(errorLines, 1) << "one failure, reported once";
        EXPECT_EQ(ffgl::sharedProgramCount(), 0);
        for (const std::string& leak : host::describeLeaks(before, host::GLObjectCensus::take())) ADD_FAILURE() << leak;
    }
    ffgl::setLogCallback(nullptr);
}

}  // namespace
}  // namespace orin::pipetest
