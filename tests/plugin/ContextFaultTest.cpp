// Hosts that call with the wrong GL context current: a frame with no context
// current, or with another context current than the one the instance was
// made in, is refused before any GL call, and the instance renders again
// once its own context is back. Tearing an instance down from the wrong
// context leaves that context's objects alone.
#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PluginFixture.h"

namespace orin::testing {
namespace {

constexpr std::uint32_t kWidth = 64, kHeight = 36;

class ContextFaultTest : public PluginFixture {
protected:
    void SetUp() override {
        PluginFixture::SetUp();
        pluginHost = host::PluginHost::open(petalfallModulePath(), gl.get(), host::StateCheck::Off);
        plugMain = pluginHost->module().plugMain();
        target = std::make_unique<host::HostFramebuffer>(kWidth, kHeight);
        input = std::make_unique<host::InputTexture>(
            host::InputTexture::fromImage(media::makeDemoFrame(kWidth, kHeight, 1.0, media::DemoKind::Alpha)));
    }
    void TearDown() override {
        input.reset();
        target.reset();
        PluginFixture::TearDown();
    }

    // PROCESS_OPENGL straight through the entry point, into the test's target.
    std::uint32_t processFrame(void* instance) {
        ffgl::FFGLTextureStruct texture = input->description();
        ffgl::FFGLTextureStruct* textures[] = {&texture};
        ffgl::ProcessOpenGLStruct request{1, textures, target->framebuffer()};
        ffgl::FFMixed argument;
        argument.PointerValue = &request;
        return plugMain(ffgl::FF_PROCESS_OPENGL, argument, instance).UIntValue;
    }
    void* instantiate() {
        ffgl::FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
        ffgl::FFMixed argument;
        argument.PointerValue = &viewport;
        return plugMain(ffgl::FF_INSTANTIATE_GL, argument, nullptr).PointerValue;
    }
    std::uint32_t deinstantiate(void* instance) {
        ffgl::FFMixed argument;
        argument.PointerValue = nullptr;
        return plugMain(ffgl::FF_DEINSTANTIATE_GL, argument, instance).UIntValue;
    }

    ffgl::PlugMainFunc plugMain = nullptr;
    std::unique_ptr<host::HostFramebuffer> target;
    std::unique_ptr<host::InputTexture> input;
};

TEST_F(ContextFaultTest, AFrameWithoutItsContextIsRefusedAndTheNextOneRenders) {
    void* instance = instantiate();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(processFrame(instance), ffgl::FF_SUCCESS);

    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext own = eglGetCurrentContext();
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    EXPECT_EQ(processFrame(instance), ffgl::FF_FAIL) << "no context current";
    {
        auto other = host::GLContext::create();  // current from here on
        EXPECT_EQ(processFrame(instance), ffgl::FF_FAIL) << "another context current";
        EXPECT_TRUE(other->debugLog().noErrorsSinceClear()) << ::testing::PrintToString(other->debugLog().errorTexts());
    }
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, own));
    EXPECT_EQ(processFrame(instance), ffgl::FF_SUCCESS) << "its own context is back";
    EXPECT_EQ(deinstantiate(instance), ffgl::FF_SUCCESS);
}

TEST_F(ContextFaultTest, TearingDownFromAnotherContextLeavesThatContextsObjectsAlone) {
    void* instance = instantiate();
    ASSERT_NE(instance, nullptr);
    for (int frame = 0; frame < 2; ++frame) ASSERT_EQ(processFrame(instance), ffgl::FF_SUCCESS);

    // Another context with objects whose names are those the instance uses
    // in its own: names count from 1 in every context.
    auto other = host::GLContext::create();
    std::vector<GLuint> textures(64), framebuffers(32), buffers(8), arrays(8);
    glGenTextures(GLsizei(textures.size()), textures.data());
    for (GLuint texture : textures) {
        glBindTexture(GL_TEXTURE_2D, texture);  // a name exists once bound
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(GLsizei(framebuffers.size()), framebuffers.data());
    for (GLuint framebuffer : framebuffers) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGenBuffers(GLsizei(buffers.size()), buffers.data());
    glGenVertexArrays(GLsizei(arrays.size()), arrays.data());
    for (GLuint array : arrays) glBindVertexArray(array);
    glBindVertexArray(0);

    deinstantiate(instance);  // refused or not, the instance is gone

    for (GLuint texture : textures) EXPECT_TRUE(glIsTexture(texture)) << "texture " << texture;
    for (GLuint framebuffer : framebuffers) EXPECT_TRUE(glIsFramebuffer(framebuffer)) << "framebuffer " << framebuffer;
    for (GLuint array : arrays) EXPECT_TRUE(glIsVertexArray(array)) << "vertex array " << array;
    EXPECT_TRUE(other->debugLog().noErrorsSinceClear()) << ::testing::PrintToString(other->debugLog().errorTexts());
    glDeleteTextures(GLsizei(textures.size()), textures.data());
    glDeleteFramebuffers(GLsizei(framebuffers.size()), framebuffers.data());
    glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
    glDeleteVertexArrays(GLsizei(arrays.size()), arrays.data());
    other.reset();
    gl->makeCurrent();
}

TEST_F(ContextFaultTest, AnInstanceNeedsAContextToBeMade) {
    const EGLDisplay display = eglGetCurrentDisplay();
    const EGLContext own = eglGetCurrentContext();
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    void* instance = instantiate();
    ASSERT_TRUE(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, own));
    ffgl::FFMixed answer;
    answer.PointerValue = instance;
    EXPECT_TRUE(host::PluginHost::isFailPointer(answer)) << "INSTANTIATE_GL with no context current";
}

}  // namespace
}  // namespace orin::testing
