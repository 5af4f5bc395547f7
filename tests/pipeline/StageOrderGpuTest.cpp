// The order in which the stages make their GL objects. GL initialisation
// compiles the framework programs as mask, blur, motion (with the motion
// field only), physics, input stabilisation (its two variants: the input
// sampled, and read texel for texel), mask stabilisation, inertia (with
// generic inertia only); the first frame allocates the field targets
// as mask field, motion field, physics, inertia. On a fresh context GL names
// the objects of a kind in the order they are made; a program is known by
// uniforms only it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EffectHarness.h"
#include "framework/FXBase.h"
#include "host/OrinHost.h"
#include "plugin/Tarn_Petalfall.h"

namespace orin::pipetest {
namespace {

struct FieldProgramSignature {
    const char* program;
    std::vector<const char*> uniforms;
};

const FieldProgramSignature kFieldProgramSignatures[] = {
    {"mask", {"maskMode"}},
    {"blur", {"passIndex"}},
    {"motion", {"sens"}},
    {"physics", {"physVTex"}},
    {"input stabilisation", {"inputTexture", "amin"}},
    {"mask stabilisation", {"curTex", "amin"}},
    {"inertia", {"aspYX"}},
};

// The framework programs that exist, in the order of their GL names.
std::vector<std::string> fieldProgramsInCreationOrder() {
    std::vector<std::string> order;
    for (GLuint name = 1; name < 1000; ++name) {
        if (!glIsProgram(name)) continue;
        for (const FieldProgramSignature& signature : kFieldProgramSignatures) {
            bool matches = true;
            for (const char* uniform : signature.uniforms) matches = matches && glGetUniformLocation(name, uniform) >= 0;
            if (matches) order.push_back(signature.program);
        }
    }
    return order;
}

// Brings its own motion controls and reads the body physics itself.
class SelfContainedEffect : public FXBase {
public:
    SelfContainedEffect() {
        AddParam(ffgl::ParamRange("Motion_Sens", 0.5f, 0.0f, 1.0f));
        ConfigureEffect("// reads bodyVel itself\nvoid main() { fragColor = vec4(0.0); }", 0,
                        MaskDefault::PersonAlpha);
    }
};

TEST(FrameworkPrograms, GLInitialisationCompilesThemInOrder) {
    struct Case {
        const char* what;
        std::unique_ptr<FXBase> effect;
        std::vector<std::string> programs;
    };
    Case cases[] = {
        {"motion field and generic inertia", std::make_unique<Tarn_Petalfall>(),
         {"mask", "blur", "motion", "physics", "input stabilisation", "input stabilisation", "mask stabilisation",
          "inertia"}},
        {"neither", std::make_unique<SelfContainedEffect>(),
         {"mask", "blur", "physics", "input stabilisation", "input stabilisation", "mask stabilisation"}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto gl = host::GLContext::create();
        ASSERT_EQ(c.effect->InitGL(ffgl::FFGLViewportStruct{0, 0, 320, 180}), ffgl::FF_SUCCESS);
        EXPECT_EQ(fieldProgramsInCreationOrder(), c.programs);
        c.effect->DeInitGL();
        EXPECT_TRUE(fieldProgramsInCreationOrder().empty()) << "GL release frees them";
    }
}

class FieldTargetOrderGpuTest : public EffectHarness {};

TEST_F(FieldTargetOrderGpuTest, TheFirstFrameAllocatesTheFieldTargetsInOrder) {
    ASSERT_TRUE(runFrame(uniformPicture(Rgba8{40, 80, 120, 255}), 1.0));
    const FramePipeline& p = pipeline();
    // Texture names of each stage's targets, in allocation order.
    const std::vector<std::vector<GLuint>> stages = {
        {p.maskField().member(0, 0).texture(), p.maskField().member(0, 1).texture()},
        {p.motionField().member(0, 0).texture(), p.motionField().member(0, 1).texture()},
        {p.physicsField().texture(), p.springVelocity().texture()},
        {p.inertiaField().texture()},
    };
    for (std::size_t i = 1; i < stages.size(); ++i) {
        const GLuint earlierNewest = *std::max_element(stages[i - 1].begin(), stages[i - 1].end());
        const GLuint laterOldest = *std::min_element(stages[i].begin(), stages[i].end());
        EXPECT_LT(earlierNewest, laterOldest) << "stage " << i;
    }
}

}  // namespace
}  // namespace orin::pipetest
