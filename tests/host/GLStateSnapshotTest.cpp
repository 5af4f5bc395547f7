// The state check: every piece of host state a plugin might leave changed
// shows up under its own name, and nothing else does.
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "support/GLTest.h"
#include "host/GLStateSnapshot.h"

namespace orin::host::testing {
namespace {

using orin::testing::GLTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// GL objects a mutation can bind, deleted at the end of the test.
struct Objects {
    // One object of each kind the mutations bind; every name stays zero until the constructor sets
    // it.
    GLuint texture = 0, sampler = 0, buffer = 0, vertexArray = 0, framebuffer = 0, program = 0;

    Objects() {
        glGenTextures(1, &texture);
        glGenSamplers(1, &sampler);
        glGenBuffers(1, &buffer);
        glGenVertexArrays(1, &vertexArray);
        glGenFramebuffers(1, &framebuffer);
        program = glCreateProgram();
        const char* vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
        const char* fs = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        // Compiles a minimal 4.1 core vertex and fragment shader and attaches both, so that the
        // program can link.
        for (auto [type, source] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, vs}, {GL_FRAGMENT_SHADER, fs}}) {
            const GLuint shader = glCreateShader(type);
            glShaderSource(shader, 1, &source, nullptr);
            glCompileShader(shader);
            glAttachShader(program, shader);
            // Deleting a shader while it is attached only flags it, and GL frees it along with the
            // program. That is why the destructor keeps no shader names.
            glDeleteShader(shader);
        }
        // The program has to be linked: glUseProgram on an unlinked program raises
        // GL_INVALID_OPERATION, and the Program mutation binds it.
        glLinkProgram(program);
    }
    // Runs when the test body ends, after restoreRestingState has unbound everything, so none of
    // these objects is still bound when it is deleted.
    ~Objects() {
        glDeleteTextures(1, &texture);
        glDeleteSamplers(1, &sampler);
        glDeleteBuffers(1, &buffer);
        glDeleteVertexArrays(1, &vertexArray);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteProgram(program);
    }
};

// Puts back everything the mutations below touch.
void restoreRestingState() {
    glUseProgram(0);
    // Units 1 and 5 are the ones the mutations touch. GL_TEXTURE0 comes last so that the loop
    // leaves unit 0 active. glBindSampler takes a plain index: GL_TEXTURE0 + 5 minus GL_TEXTURE0
    // gives 5.
    for (GLenum unit : {GL_TEXTURE0 + 1, GL_TEXTURE0 + 5, GL_TEXTURE0}) {
        glActiveTexture(unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindSampler(unit - GL_TEXTURE0, 0);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    // GL_FRAMEBUFFER resets the draw and the read binding together.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // These calls have no index, so they apply to every draw buffer. That also undoes the
    // per-buffer changes made to buffer 1 by the indexed mutations.
    glDisable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ZERO);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// changedFields holds exactly the names describeChanges must print, each the part of a line before
// its colon. breaksRestingState says whether describeRestingStateViolations must report anything
// afterwards.
struct Mutation {
    const char* name;
    std::function<void(const Objects&)> apply;
    std::set<std::string> changedFields;
    bool breaksRestingState;  // framebuffer and viewport are the host's choice
};

// Cuts each line at its first colon: "GL_VIEWPORT: 0,0,64,32 -> 0,0,8,8" gives "GL_VIEWPORT". A
// line without a colon is kept whole. The set drops order and duplicates, so the comparison
// ignores the order of the lines.
std::set<std::string> fieldsOf(const std::vector<std::string>& lines) {
    std::set<std::string> fields;
    for (const auto& line : lines) fields.insert(line.substr(0, line.find(':')));
    return fields;
}

class StateChange : public GLTest, public ::testing::WithParamInterface<Mutation> {};

TEST_P(StateChange, IsReportedUnderItsOwnName) {
    const Mutation& m = GetParam();
    Objects objects;
    // A known viewport before the first capture, so that the Viewport mutation's change to 8x8 is
    // a real change.
    glViewport(0, 0, 64, 32);
    const GLStateSnapshot before = GLStateSnapshot::capture();
    // The check on breaksRestingState means something only if the test starts at rest. The ASSERT
    // returns before anything is mutated, so skipping the restore then leaves nothing behind.
    ASSERT_THAT(describeRestingStateViolations(before), IsEmpty());

    m.apply(objects);
    const GLStateSnapshot after = GLStateSnapshot::capture();
    EXPECT_EQ(fieldsOf(describeChanges(before, after)), m.changedFields);
    // Compared both ways: a mutation marked true must produce violations, and one marked false
    // must produce none.
    EXPECT_EQ(describeRestingStateViolations(after).empty(), !m.breaksRestingState);

    restoreRestingState();
}

// GL_FRAMEBUFFER binds both the draw and the read target, so BothFramebuffers expects two fields.
// The framebuffer and viewport cases are marked false because they are the host's choice.
INSTANTIATE_TEST_SUITE_P(
    Mutations, StateChange,
    ::testing::Values(
        Mutation{"TextureOnUnit5",
                 [](const Objects& o) {
                     // Unit 0 is made active again after binding, so that only unit 5's binding
                     // changes and GL_ACTIVE_TEXTURE does not.
                     glActiveTexture(GL_TEXTURE5);
                     glBindTexture(GL_TEXTURE_2D, o.texture);
                     glActiveTexture(GL_TEXTURE0);
                 },
                 {"GL_TEXTURE_BINDING_2D (unit 5)"}, true},
        Mutation{"ActiveUnitLeftAt5", [](const Objects&) { glActiveTexture(GL_TEXTURE5); }, {"GL_ACTIVE_TEXTURE"}, true},
        Mutation{"SamplerOnUnit1", [](const Objects& o) { glBindSampler(1, o.sampler); }, {"GL_SAMPLER_BINDING (unit 1)"}, true},
        Mutation{"Program", [](const Objects& o) { glUseProgram(o.program); }, {"GL_CURRENT_PROGRAM"}, true},
        Mutation{"VertexArray", [](const Objects& o) { glBindVertexArray(o.vertexArray); }, {"GL_VERTEX_ARRAY_BINDING"}, true},
        Mutation{"ArrayBuffer", [](const Objects& o) { glBindBuffer(GL_ARRAY_BUFFER, o.buffer); }, {"GL_ARRAY_BUFFER_BINDING"}, true},
        Mutation{"UniformBuffer", [](const Objects& o) { glBindBuffer(GL_UNIFORM_BUFFER, o.buffer); }, {"GL_UNIFORM_BUFFER_BINDING"}, true},
        Mutation{"PixelPackBuffer", [](const Objects& o) { glBindBuffer(GL_PIXEL_PACK_BUFFER, o.buffer); },
                 {"GL_PIXEL_PACK_BUFFER_BINDING"}, true},
        Mutation{"PixelUnpackBuffer", [](const Objects& o) { glBindBuffer(GL_PIXEL_UNPACK_BUFFER, o.buffer); },
                 {"GL_PIXEL_UNPACK_BUFFER_BINDING"}, true},
        Mutation{"DrawFramebufferOnly", [](const Objects& o) { glBindFramebuffer(GL_DRAW_FRAMEBUFFER, o.framebuffer); },
                 {"GL_DRAW_FRAMEBUFFER_BINDING"}, false},
        Mutation{"BothFramebuffers", [](const Objects& o) { glBindFramebuffer(GL_FRAMEBUFFER, o.framebuffer); },
                 {"GL_DRAW_FRAMEBUFFER_BINDING", "GL_READ_FRAMEBUFFER_BINDING"}, false},
        Mutation{"Viewport", [](const Objects&) { glViewport(0, 0, 8, 8); }, {"GL_VIEWPORT"}, false},
        // Blending and the colour mask are per draw buffer: the plain names
        // are buffer 0's, the others carry the buffer's number.
        Mutation{"BlendOn", [](const Objects&) { glEnablei(GL_BLEND, 0); }, {"GL_BLEND"}, true},
        Mutation{"BlendFunc", [](const Objects&) { glBlendFunci(0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
                 {"GL_BLEND_SRC_RGB", "GL_BLEND_DST_RGB", "GL_BLEND_SRC_ALPHA", "GL_BLEND_DST_ALPHA"}, true},
        Mutation{"BlendEquation", [](const Objects&) { glBlendEquationi(0, GL_MAX); },
                 {"GL_BLEND_EQUATION_RGB", "GL_BLEND_EQUATION_ALPHA"}, true},
        Mutation{"BlendOnBuffer1", [](const Objects&) { glEnablei(GL_BLEND, 1); }, {"GL_BLEND (draw buffer 1)"}, true},
        Mutation{"BlendFuncBuffer1", [](const Objects&) { glBlendFunci(1, GL_ZERO, GL_ONE); },
                 {"GL_BLEND_SRC_RGB (draw buffer 1)", "GL_BLEND_DST_RGB (draw buffer 1)",
                  "GL_BLEND_SRC_ALPHA (draw buffer 1)", "GL_BLEND_DST_ALPHA (draw buffer 1)"},
                 true},
        Mutation{"ColourMaskBuffer1", [](const Objects&) { glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); },
                 {"GL_COLOR_WRITEMASK (draw buffer 1)"}, true},
        Mutation{"DepthTest", [](const Objects&) { glEnable(GL_DEPTH_TEST); }, {"GL_DEPTH_TEST"}, true},
        Mutation{"Culling", [](const Objects&) { glEnable(GL_CULL_FACE); }, {"GL_CULL_FACE"}, true},
        Mutation{"Scissor", [](const Objects&) { glEnable(GL_SCISSOR_TEST); }, {"GL_SCISSOR_TEST"}, true},
        Mutation{"ColourMask", [](const Objects&) { glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE); },
                 {"GL_COLOR_WRITEMASK"}, true},
        Mutation{"UnpackAlignment", [](const Objects&) { glPixelStorei(GL_UNPACK_ALIGNMENT, 1); }, {"GL_UNPACK_ALIGNMENT"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// State the host sets as it likes: a change shows as one readable line,
// but no value of it counts against the resting state.
struct HostChoiceChange {
    // One change to state the host owns, and the exact single line it must produce.
    const char* name;
    std::function<void()> apply;
    const char* line;  // all that describeChanges prints
};

class HostChoice : public GLTest, public ::testing::WithParamInterface<HostChoiceChange> {};

TEST_P(HostChoice, IsReportedReadablyButNotJudged) {
    // Known starting values, so that each line can be written out in full.
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glScissor(0, 0, 64, 32);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    const GLStateSnapshot before = GLStateSnapshot::capture();

    GetParam().apply();
    const GLStateSnapshot after = GLStateSnapshot::capture();
    // ElementsAre demands exactly one line, so the change must touch no other field. The expected
    // texts show the format: shortest decimals such as 0.25, enum names such as GL_LESS, and true
    // or false for masks.
    EXPECT_THAT(describeChanges(before, after), ElementsAre(GetParam().line));
    // Whatever value the host picks for these fields, the resting-state check must still report
    // nothing.
    EXPECT_THAT(describeRestingStateViolations(after), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, HostChoice,
    ::testing::Values(
        HostChoiceChange{"ClearColour", [] { glClearColor(0.0f, 0.0f, 0.0f, 0.0f); },
                         "GL_COLOR_CLEAR_VALUE: 0.25,0.5,0.75,1 -> 0,0,0,0"},
        // The smallest step a float can take still shows.
        HostChoiceChange{"ClearAlphaOneStepDown",
                         [] { glClearColor(0.25f, 0.5f, 0.75f, std::nextafter(1.0f, 0.0f)); },
                         "GL_COLOR_CLEAR_VALUE: 0.25,0.5,0.75,1 -> 0.25,0.5,0.75,0.99999994"},
        HostChoiceChange{"ScissorBox", [] { glScissor(8, 4, 16, 12); }, "GL_SCISSOR_BOX: 0,0,64,32 -> 8,4,16,12"},
        HostChoiceChange{"DepthFunc", [] { glDepthFunc(GL_ALWAYS); }, "GL_DEPTH_FUNC: GL_LESS -> GL_ALWAYS"},
        HostChoiceChange{"DepthWriteMask", [] { glDepthMask(GL_FALSE); }, "GL_DEPTH_WRITEMASK: true -> false"}),
    [](const auto& info) { return std::string(info.param.name); });

using GLStateSnapshotTest = GLTest;

// glBlendFunc also sets the alpha factors, so more lines appear than the two checked, hence
// IsSupersetOf. This test does not pin the starting viewport, so only the "0,0," prefix and the
// new value are checked.
TEST_F(GLStateSnapshotTest, LinesNameTheValuesReadably) {
    const GLStateSnapshot before = GLStateSnapshot::capture();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glViewport(1, 2, 30, 40);
    const auto lines = describeChanges(before, GLStateSnapshot::capture());
    EXPECT_THAT(lines, ::testing::IsSupersetOf({"GL_BLEND_SRC_RGB: GL_ONE -> GL_SRC_ALPHA",
                                                "GL_BLEND_DST_RGB: GL_ZERO -> GL_ONE"}));
    EXPECT_THAT(lines, ::testing::Contains(::testing::StartsWith("GL_VIEWPORT: 0,0,")));
    EXPECT_THAT(lines, ::testing::Contains(::testing::EndsWith("-> 1,2,30,40")));
    // Puts back the default blend factors. glBlendFunc sets them for every draw buffer.
    glBlendFunc(GL_ONE, GL_ZERO);
}

TEST_F(GLStateSnapshotTest, CapturingChangesNothing) {
    // Unit 7 is chosen because it is not unit 0, so the check below can tell whether capture
    // returned to the active unit.
    glActiveTexture(GL_TEXTURE7);  // capture walks all units; it must come back here
    const GLStateSnapshot first = GLStateSnapshot::capture();
    const GLStateSnapshot second = GLStateSnapshot::capture();
    // Two captures in a row must compare equal: reading the state must not change anything a
    // second capture would see.
    EXPECT_THAT(describeChanges(first, second), IsEmpty());
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE7);
    // Unit 7 left active is the only departure from rest, so it must be the one violation
    // reported, together with the value expected there.
    EXPECT_THAT(describeRestingStateViolations(second), ElementsAre("GL_ACTIVE_TEXTURE: GL_TEXTURE7 (expected GL_TEXTURE0)"));
    // Returns to unit 0 so that the next test starts with the resting active unit.
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace
}  // namespace orin::host::testing
