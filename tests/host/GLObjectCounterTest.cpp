// The leak census sees each kind of GL object appear and go away.
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/GLTest.h"
#include "host/GLObjectCounter.h"

namespace orin::host::testing {
namespace {

using orin::testing::GLTest;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// One row of the census test: the kind the census should count, a callback that makes exactly one
// object of that kind and returns its name, and one that deletes it by that name. The
// instantiation's name generator turns name into the test's suffix, so it must be a valid gtest
// identifier.
struct ObjectKindCase {
    const char* name;
    GLObjectKind kind;
    std::function<GLuint()> create;  // made and bound once, so GL knows it
    std::function<void(GLuint)> destroy;
};

class ObjectCensus : public GLTest, public ::testing::WithParamInterface<ObjectKindCase> {};

// Takes a census, makes one object, and takes another. The difference must be one object of this
// kind and nothing else. After deleting it, a fresh census compared with the first must report no
// leaks.
TEST_P(ObjectCensus, SeesAnObjectAppearAndGo) {
    const ObjectKindCase& c = GetParam();
    const GLObjectCensus before = GLObjectCensus::take();
    const GLuint name = c.create();
    const GLObjectCensus during = GLObjectCensus::take();

    EXPECT_EQ(during.count(c.kind), before.count(c.kind) + 1);
    // Checking the total as well catches a create callback that also makes an object of some other
    // kind along the way.
    EXPECT_EQ(during.total(), before.total() + 1) << "only the one kind changes";
    // The expected leak report is a single line: the kind's printable name, then the count and the
    // new name. If create returned 3, the line ends in ": 1 new (names 3)".
    EXPECT_THAT(describeLeaks(before, during),
                ElementsAre(std::string(glObjectKindName(c.kind)) + ": 1 new (names " + std::to_string(name) + ")"));

    // Deletion must make the name drop out of the census, so that comparing with the first census
    // lists nothing.
    c.destroy(name);
    EXPECT_THAT(describeLeaks(before, GLObjectCensus::take()), IsEmpty());
}

// glGen* only reserves a name, and the object exists once it is bound. So each callback binds and
// then unbinds, or begins and ends a query, leaving binding points at zero. glCreateProgram and
// glCreateShader make the object at once. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ObjectCensus,
    ::testing::Values(
        ObjectKindCase{"Texture", GLObjectKind::Texture,
                       [] { GLuint n; glGenTextures(1, &n); glBindTexture(GL_TEXTURE_2D, n); glBindTexture(GL_TEXTURE_2D, 0); return n; },
                       [](GLuint n) { glDeleteTextures(1, &n); }},
        ObjectKindCase{"Framebuffer", GLObjectKind::Framebuffer,
                       [] { GLuint n; glGenFramebuffers(1, &n); glBindFramebuffer(GL_FRAMEBUFFER, n); glBindFramebuffer(GL_FRAMEBUFFER, 0); return n; },
                       [](GLuint n) { glDeleteFramebuffers(1, &n); }},
        ObjectKindCase{"Renderbuffer", GLObjectKind::Renderbuffer,
                       [] { GLuint n; glGenRenderbuffers(1, &n); glBindRenderbuffer(GL_RENDERBUFFER, n); glBindRenderbuffer(GL_RENDERBUFFER, 0); return n; },
                       [](GLuint n) { glDeleteRenderbuffers(1, &n); }},
        ObjectKindCase{"Buffer", GLObjectKind::Buffer,
                       [] { GLuint n; glGenBuffers(1, &n); glBindBuffer(GL_ARRAY_BUFFER, n); glBindBuffer(GL_ARRAY_BUFFER, 0); return n; },
                       [](GLuint n) { glDeleteBuffers(1, &n); }},
        ObjectKindCase{"VertexArray", GLObjectKind::VertexArray,
                       [] { GLuint n; glGenVertexArrays(1, &n); glBindVertexArray(n); glBindVertexArray(0); return n; },
                       [](GLuint n) { glDeleteVertexArrays(1, &n); }},
        ObjectKindCase{"Program", GLObjectKind::Program, [] { return glCreateProgram(); },
                       [](GLuint n) { glDeleteProgram(n); }},
        ObjectKindCase{"Shader", GLObjectKind::Shader, [] { return glCreateShader(GL_FRAGMENT_SHADER); },
                       [](GLuint n) { glDeleteShader(n); }},
        ObjectKindCase{"Query", GLObjectKind::Query,
                       [] { GLuint n; glGenQueries(1, &n); glBeginQuery(GL_SAMPLES_PASSED, n); glEndQuery(GL_SAMPLES_PASSED); return n; },
                       [](GLuint n) { glDeleteQueries(1, &n); }},
        ObjectKindCase{"Sampler", GLObjectKind::Sampler,
                       [] { GLuint n; glGenSamplers(1, &n); glBindSampler(0, n); glBindSampler(0, 0); return n; },
                       [](GLuint n) { glDeleteSamplers(1, &n); }}),
    [](const auto& info) { return std::string(info.param.name); });

using GLObjectCensusTest = GLTest;

TEST_F(GLObjectCensusTest, ProbingRaisesNoGLErrors) {
    // Program and shader names share one namespace; probing one kind's name
    // with the other kind's glIs* must stay silent.
    const GLuint program = glCreateProgram();
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    // Taken while both objects are alive, so each must be counted under its own kind and not under
    // the other's.
    const GLObjectCensus census = GLObjectCensus::take();
    EXPECT_EQ(census.count(GLObjectKind::Program), 1u);
    EXPECT_EQ(census.count(GLObjectKind::Shader), 1u);
    // No texture or framebuffer was made here, so describe's text begins with those two counts, at
    // zero and in that order.
    EXPECT_THAT(census.describe(), StartsWith("textures 0, framebuffers 0"));
    glDeleteShader(shader);
    glDeleteProgram(program);
}

}  // namespace
}  // namespace orin::host::testing
