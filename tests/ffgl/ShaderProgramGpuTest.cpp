// Shared programs on a real context: one GL program per pair of texts and
// context, counted by its users, deleted when the last of them is released
// (a user only destroyed is reported and deletes nothing, but leaves no
// record behind), and never reused or deleted from the wrong context.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/GLPixels.h"
#include "ffgl/ScreenQuad.h"
#include "ffgl/ShaderProgram.h"
#include "host/GLContext.h"

namespace orin::testing {
namespace {

constexpr RgbaF kBackground{0.f, 0.f, 1.f, 1.f};

// Draws the full-screen quad with `program` and `colour` into a 4 x 4 target
// filled with kBackground, and returns what it holds afterwards.
Pixels<std::uint8_t> drawFlat(const ffgl::ShaderProgram& program, const RgbaF& colour) {
    ffgl::RenderTarget target;
    ffgl::ScreenQuad quad;
    EXPECT_TRUE(target.create(4, 4, GL_RGBA8));
    EXPECT_TRUE(quad.create());
    fill(target, kBackground);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    glViewport(0, 0, 4, 4);
    glUseProgram(program.id());
    glUniform4f(program.location("colour"), colour[0], colour[1], colour[2], colour[3]);
    quad.draw();
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Pixels<std::uint8_t> pixels = readBytes(target);
    quad.release();
    target.release();
    return pixels;
}

void expectDrawsFlat(const ffgl::ShaderProgram& program, const RgbaF& colour) {
    const Rgba8 want = toBytes(colour);
    EXPECT_TRUE(mismatches(drawFlat(program, colour), [&](int, int) { return want; }, 1.0).empty())
        << "program " << program.id() << " did not draw " << text(want);
}

class SharedProgramTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        countBefore_ = ffgl::sharedProgramCount();
    }

    bool compile(ffgl::ShaderProgram& program) {
        return program.compile(kQuadVertexText, kFlatColourFragmentText, "flat colour");
    }

    int countBefore_ = 0;
};

TEST_F(SharedProgramTest, DestroyedWithoutReleaseLeavesNoRecordAndDeletesNothing) {
    CollectedReleaseReports reports;
    GLuint name = 0;
    {
        ffgl::ShaderProgram program;
        ASSERT_TRUE(compile(program));
        name = program.id();
        ASSERT_TRUE(glIsProgram(name));
        EXPECT_EQ(ffgl::sharedProgramCount(), countBefore_ + 1);
    }
    EXPECT_EQ(ffgl::sharedProgramCount(), countBefore_);
    EXPECT_TRUE(glIsProgram(name)) << "a destructor deleted the program";
    EXPECT_EQ(reports.seen().size(), ffgl::kChecksGLRelease ? 1u : 0u);

    // The same texts link a program of their own, not the left-over one.
    ffgl::ShaderProgram again;
    ASSERT_TRUE(compile(again));
    EXPECT_NE(again.id(), name);
    expectDrawsFlat(again, {0.2f, 0.4f, 0.6f, 0.8f});
    again.release();
    glDeleteProgram(name);
}

// How each of two users of one program goes away.
enum class Drop { Release, Destroy };

struct DropOrder {
    const char* name;
    Drop first;
    Drop last;
};

class SharedProgramDropTest : public SharedProgramTest, public ::testing::WithParamInterface<DropOrder> {};

TEST_P(SharedProgramDropTest, OneProgramLivesUntilItsLastUserGoes) {
    const DropOrder& order = GetParam();
    CollectedReleaseReports reports;
    std::optional<ffgl::ShaderProgram> first(std::in_place), last(std::in_place);
    ASSERT_TRUE(compile(*first));
    ASSERT_TRUE(compile(*last));
    const GLuint name = first->id();
    EXPECT_EQ(last->id(), name) << "the same texts link a second program";
    EXPECT_EQ(ffgl::sharedProgramCount(), countBefore_ + 1);

    auto drop = [](std::optional<ffgl::ShaderProgram>& program, Drop how) {
        if (how == Drop::Release) program->release();
        program.reset();
    };
    drop(first, order.first);
    ASSERT_TRUE(glIsProgram(name)) << "deleted while a user is left";
    EXPECT_EQ(ffgl::sharedProgramCount(), countBefore_ + 1);
    expectDrawsFlat(*last, {1.f, 0.f, 0.f, 1.f});

    drop(last, order.last);
    // Only a release deletes; a last user only destroyed leaves the program
    // to its context.
    EXPECT_EQ(glIsProgram(name), order.last == Drop::Destroy ? GL_TRUE : GL_FALSE);
    EXPECT_EQ(ffgl::sharedProgramCount(), countBefore_);
    const std::size_t destroyed = (order.first == Drop::Destroy) + (order.last == Drop::Destroy);
    EXPECT_EQ(reports.seen().size(), ffgl::kChecksGLRelease ? destroyed : 0u) << "one report per user destroyed";

    // The same texts again: a new, working program.
    ffgl::ShaderProgram again;
    ASSERT_TRUE(compile(again));
    EXPECT_TRUE(glIsProgram(again.id()));
    EXPECT_EQ(ffgl::sharedProgramCount(), countBefore_ + 1);
    expectDrawsFlat(again, {0.2f, 0.4f, 0.6f, 0.8f});
    again.release();
    EXPECT_EQ(ffgl::sharedProgramCount(), countBefore_);
}

INSTANTIATE_TEST_SUITE_P(Orders, SharedProgramDropTest,
                         ::testing::Values(DropOrder{"BothReleased", Drop::Release, Drop::Release},
                                           DropOrder{"BothDestroyed", Drop::Destroy, Drop::Destroy},
                                           DropOrder{"ReleasedThenDestroyed", Drop::Release, Drop::Destroy},
                                           DropOrder{"DestroyedThenReleased", Drop::Destroy, Drop::Release}),
                         [](const auto& info) { return std::string(info.param.name); });

// A program whose context went first, dropped later without a context: its
// record goes too, so a later context (which may get the same handle) links
// its own program instead of joining a name that does not exist there.
TEST_F(SharedProgramTest, ProgramOfADestroyedContextIsNotJoinedByALaterOne) {
    {
        std::optional<ffgl::ShaderProgram> program(std::in_place);
        auto first = host::GLContext::create();
        ASSERT_TRUE(compile(*program));
        first.reset();  // the GL program goes with its context; nothing is current now
        program->release();
        program.reset();
    }
    EXPECT_EQ(ffgl::sharedProgramCount(), countBefore_);

    auto second = host::GLContext::create();
    {
        ffgl::ShaderProgram program;
        ASSERT_TRUE(compile(program));
        EXPECT_TRUE(glIsProgram(program.id()));
        expectDrawsFlat(program, {0.f, 1.f, 0.f, 1.f});
        program.release();
    }
    EXPECT_TRUE(second->debugLog().noErrorsSinceClear()) << ::testing::PrintToString(second->debugLog().errorTexts());
    second.reset();
    gl->makeCurrent();
}

// Releasing while another context is current must not delete that
// context's program of the same name.
TEST_F(SharedProgramTest, ReleaseUnderAnotherContextLeavesThatContextsProgramsAlone) {
    ffgl::ShaderProgram program;
    ASSERT_TRUE(compile(program));
    const GLuint name = program.id();

    auto other = host::GLContext::create();
    std::vector<GLuint> made;
    while (made.size() < 64 && (made.empty() || made.back() < name)) made.push_back(glCreateProgram());
    ASSERT_EQ(made.back(), name) << "the other context never handed out the same program name";

    program.release();
    EXPECT_EQ(ffgl::sharedProgramCount(), countBefore_);
    EXPECT_TRUE(glIsProgram(name)) << "the other context's program was deleted";

    for (GLuint made_program : made) glDeleteProgram(made_program);
    EXPECT_TRUE(other->debugLog().noErrorsSinceClear()) << ::testing::PrintToString(other->debugLog().errorTexts());
    other.reset();
    gl->makeCurrent();
}

}  // namespace
}  // namespace orin::testing
