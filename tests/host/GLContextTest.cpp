// The headless context: the profile plugins are written for, and a debug
// log that really catches GL errors.
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/GLTest.h"

namespace orin::host::testing {
namespace {

using orin::testing::GLTest;
using ::testing::HasSubstr;

using GLContextTest = GLTest;

TEST_F(GLContextTest, IsACoreProfileOfAtLeast41WithTheDebugFlag) {
    GLint major = 0, minor = 0, profile = 0, flags = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    EXPECT_GE(major * 10 + minor, 41) << gl->version();
    EXPECT_TRUE(profile & GL_CONTEXT_CORE_PROFILE_BIT);
    EXPECT_TRUE(flags & GL_CONTEXT_FLAG_DEBUG_BIT);
    EXPECT_TRUE(gl->debugLog().installed());
    EXPECT_FALSE(gl->renderer().empty());
}

TEST_F(GLContextTest, DebugLogKeepsErrorsUntilCleared) {
    ASSERT_TRUE(gl->debugLog().noErrorsSinceClear());
    glBindTexture(GL_TEXTURE_2D, 424242);  // a name never generated: an error in core profile
    ASSERT_FALSE(gl->debugLog().noErrorsSinceClear());
    EXPECT_THAT(gl->debugLog().errorTexts().front(), HasSubstr("GL error"));
    gl->debugLog().clear();
    EXPECT_TRUE(gl->debugLog().noErrorsSinceClear());
}

// EGL displays are shared per process: closing one context must leave
// another one working, and a later context must still come up.
TEST(GLContextLifetime, ContextsOutliveEachOtherAndCanBeRemade) {
    auto first = GLContext::create();
    {
        auto second = GLContext::create();
        first->makeCurrent();
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    EXPECT_TRUE(glIsTexture(texture));
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    EXPECT_TRUE(first->debugLog().noErrorsSinceClear());
    first.reset();

    auto again = GLContext::create();
    EXPECT_FALSE(again->version().empty());
}

}  // namespace
}  // namespace orin::host::testing
