// Read-back through pixel-pack buffers: each pending read holds the target
// as it was when the read started, comes out as HostFramebuffer::readImage
// gives it (top row first), and the GL bindings it uses are put back.
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/HostError.h"
#include "host/HostFramebuffer.h"
#include "host/PixelReadback.h"
#include "support/GLTest.h"

namespace orin::host::testing {
namespace {

using media::Image;
using orin::testing::GLTest;

// Fills the target with `base`, then its top-left pixel with `corner`, so
// that a read with its rows in the wrong order shows.
void paint(HostFramebuffer& target, const float (&base)[4], const float (&corner)[4]) {
    target.clear(base[0], base[1], base[2], base[3]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.framebuffer());
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, GLint(target.height()) - 1, 1, 1);
    glClearBufferfv(GL_COLOR, 0, corner);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
}

using PixelReadbackTest = GLTest;

TEST_F(PixelReadbackTest, EachPendingReadHoldsTheTargetAsItWasWhenStarted) {
    HostFramebuffer target(7, 5);
    PixelReadback readback(7, 5);
    paint(target, {0.2f, 0.4f, 0.6f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f});
    const Image first = target.readImage();
    readback.start(target);
    // The next frame is drawn into the same target while the read is pending.
    paint(target, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.5f});
    const Image second = target.readImage();
    readback.start(target);
    EXPECT_EQ(readback.pending(), 2u);

    const Image firstBack = readback.finish();
    EXPECT_TRUE(firstBack.premultiplied);
    EXPECT_EQ(firstBack.width, 7u);
    EXPECT_EQ(firstBack.height, 5u);
    EXPECT_EQ(firstBack.pixels, first.pixels);
    EXPECT_EQ(firstBack.at(0, 0)[0], 255) << "top row first";
    EXPECT_EQ(readback.finish().pixels, second.pixels);
    EXPECT_EQ(readback.pending(), 0u);

    // The slots are used again, round and round.
    for (int frame = 0; frame < 5; ++frame) {
        const float level = float(frame) / 4.0f;
        paint(target, {level, 0.0f, 1.0f - level, 1.0f}, {0.0f, 0.0f, 0.0f, 1.0f});
        const Image expected = target.readImage();
        readback.start(target);
        EXPECT_EQ(readback.finish().pixels, expected.pixels) << "frame " << frame;
    }
}

TEST_F(PixelReadbackTest, PutsItsBindingsBackAndRefusesMisuse) {
    HostFramebuffer target(4, 4), other(4, 4), wrongSize(3, 4);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, other.framebuffer());
    const auto expectBindings = [&](const char* after) {
        GLint pack = -1, read = -1;
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        EXPECT_EQ(GLuint(pack), buffer) << after;
        EXPECT_EQ(GLuint(read), other.framebuffer()) << after;
    };
    {
        PixelReadback readback(4, 4, 1);
        expectBindings("construction");
        target.clear(1, 1, 1, 1);
        readback.start(target);
        expectBindings("start");
        EXPECT_THROW(readback.start(target), HostError) << "its one slot is pending";
        const Image back = readback.finish();
        expectBindings("finish");
        EXPECT_EQ(back.at(3, 3)[0], 255);
        EXPECT_THROW(readback.finish(), HostError) << "nothing pending";
        EXPECT_THROW(readback.start(wrongSize), HostError);
    }
    expectBindings("destruction");
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteBuffers(1, &buffer);
}

}  // namespace
}  // namespace orin::host::testing
