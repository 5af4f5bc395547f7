// Render targets on a real context: move-assignment hands over and frees,
// clear() reaches every texel whatever the host left set and puts that state
// back, and create() works under a host's pixel-unpack buffer; a framebuffer
// over several targets writes each output into its own target.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "support/GLPixels.h"
#include "ffgl/MultiTargetFramebuffer.h"
#include "ffgl/ScreenQuad.h"
#include "ffgl/ShaderProgram.h"

namespace orin::testing {
namespace {

using RenderTargetTest = GLTest;

TEST_F(RenderTargetTest, MoveAssignmentFreesTheOldObjectsAndTakesOverTheOthers) {
    ffgl::RenderTarget kept, given;
    ASSERT_TRUE(kept.create(4, 4, GL_RGBA8));
    ASSERT_TRUE(given.create(8, 2, GL_RGBA16F));
    // The names are taken before the move so that the checks below can tell the objects that had
    // to be freed (kept's 4 x 4 RGBA8 pair) from the ones that had to change hands (given's 8 x 2
    // RGBA16F pair).
    const GLuint oldTexture = kept.texture(), oldFramebuffer = kept.framebuffer();
    const GLuint texture = given.texture(), framebuffer = given.framebuffer();
    // Filling given before the move lets the read below show that the texels went over with the
    // names, not only the handles.
    fill(given, {0.25f, 0.5f, 0.75f, 1.f});

    // After this, kept holds given's texture, framebuffer, size and format, kept's old objects are
    // deleted, and given is left empty with every accessor at zero.
    kept = std::move(given);

    EXPECT_FALSE(glIsTexture(oldTexture)) << "the assigned-to target's texture is still alive";
    EXPECT_FALSE(glIsFramebuffer(oldFramebuffer)) << "the assigned-to target's framebuffer is still alive";
    EXPECT_TRUE(kept.ready());
    EXPECT_EQ(kept.texture(), texture);
    EXPECT_EQ(kept.framebuffer(), framebuffer);
    EXPECT_EQ(kept.width(), 8);
    EXPECT_EQ(kept.height(), 2);
    EXPECT_EQ(kept.internalFormat(), GLenum(GL_RGBA16F));
    // 0.25, 0.5, 0.75 and 1 are exact in half floats, so the 1e-3 tolerance only absorbs read-back
    // rounding.
    EXPECT_TRUE(mismatches(readFloats(kept), [](int, int) { return RgbaF{0.25f, 0.5f, 0.75f, 1.f}; }, 1e-3).empty());

    EXPECT_FALSE(given.ready());
    EXPECT_EQ(given.texture(), 0u);
    EXPECT_EQ(given.framebuffer(), 0u);
    EXPECT_EQ(given.width(), 0);
    EXPECT_EQ(given.height(), 0);
    EXPECT_EQ(given.internalFormat(), 0u);

    given.release();  // holds nothing: must not touch what `kept` owns now
    EXPECT_TRUE(glIsTexture(texture));
    EXPECT_TRUE(glIsFramebuffer(framebuffer));
    kept.release();
}

// What a host may have set when the plugin clears one of its targets.
struct HostSettings {
    // The name becomes the test's suffix through the name generator of the instantiation below.
    const char* name;
    bool scissor;
    // In glScissor order: x, y, width, height.
    std::array<GLint, 4> scissorBox;
    std::array<GLboolean, 4> colourMask;
    RgbaF clearColour;
};

// The state clear() must hand back, by name, as text.
std::map<std::string, std::string> clearRelevantState() {
    // Keyed by name so that a failed EXPECT_EQ between two maps prints the entry that changed.
    std::map<std::string, std::string> state;
    // The array decays to a pointer, so count says how many values to print; a GLboolean is
    // promoted to int and prints as 0 or 1.
    auto join = [](auto values, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(values[i]);
        return text;
    };
    GLint integers[4] = {};
    GLfloat floats[4] = {};
    GLboolean booleans[4] = {};
    state["scissor test"] = glIsEnabled(GL_SCISSOR_TEST) ? "on" : "off";
    glGetIntegerv(GL_SCISSOR_BOX, integers);
    state["scissor box"] = join(integers, 4);
    glGetBooleanv(GL_COLOR_WRITEMASK, booleans);
    state["colour mask"] = join(booleans, 4);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, floats);
    state["clear colour"] = join(floats, 4);
    // Draw and read bindings are kept apart because clear() has to bind its own framebuffer and
    // then put each of the two back.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, integers);
    state["draw framebuffer"] = join(integers, 1);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, integers);
    state["read framebuffer"] = join(integers, 1);
    glGetIntegerv(GL_VIEWPORT, integers);
    state["viewport"] = join(integers, 4);
    return state;
}

class RenderTargetClearTest : public GLTest, public ::testing::WithParamInterface<HostSettings> {};

TEST_P(RenderTargetClearTest, ClearsEveryTexelAndLeavesTheHostsStateAlone) {
    const HostSettings& host = GetParam();
    // kBright shows that the clear reached each texel; kHostContent in hostDraw shows that it did
    // not write into the host's bound draw framebuffer.
    constexpr RgbaF kBright{1.f, 0.8f, 0.6f, 1.f};
    constexpr RgbaF kHostContent{0.2f, 0.4f, 0.6f, 0.8f};
    ffgl::RenderTarget target, hostDraw, hostRead;
    ASSERT_TRUE(target.create(6, 4, GL_RGBA8));
    ASSERT_TRUE(hostDraw.create(6, 4, GL_RGBA8));
    // hostRead has its own size and name so that a restore giving both bindings the same
    // framebuffer would show in the state map.
    ASSERT_TRUE(hostRead.create(2, 2, GL_RGBA8));
    fill(target, kBright);
    fill(hostDraw, kHostContent);

    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, hostDraw.framebuffer());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, hostRead.framebuffer());
    // The viewport is set only so that its restoring is checked; glClear itself ignores the
    // viewport.
    glViewport(1, 2, 3, 1);
    if (host.scissor) glEnable(GL_SCISSOR_TEST);
    // The box is set even when the test is off, so that a restore dropping it shows up in every
    // case.
    glScissor(host.scissorBox[0], host.scissorBox[1], host.scissorBox[2], host.scissorBox[3]);
    glColorMask(host.colourMask[0], host.colourMask[1], host.colourMask[2], host.colourMask[3]);
    glClearColor(host.clearColour[0], host.clearColour[1], host.clearColour[2], host.clearColour[3]);
    const auto before = clearRelevantState();

    target.clear();

    EXPECT_EQ(clearRelevantState(), before);
    // All 24 texels of the 6 x 4 target must be exactly 0, whatever scissor, mask or clear colour
    // the host left; comparing with an empty vector prints the list of mismatches on failure.
    EXPECT_EQ(mismatches(readBytes(target), [](int, int) { return Rgba8{0, 0, 0, 0}; }, 0),
              std::vector<std::string>{});
    const Rgba8 hostBytes = toBytes(kHostContent);
    EXPECT_TRUE(mismatches(readBytes(hostDraw), [&](int, int) { return hostBytes; }, 0).empty())
        << "the host's framebuffer was cleared";

    // Unbinding first means the host targets' framebuffers are not deleted while still bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    target.release();
    hostDraw.release();
    hostRead.release();
}


// ScissorOutsideTheTarget puts the box at 50,50, off the 6 x 4 target, and EveryChannelMasked
// masks every channel, so a clear that kept either would write nothing; BrightClearColour would
// leave non-zero texels if the host's colour were used.
INSTANTIATE_TEST_SUITE_P(
    HostSettingsTable, RenderTargetClearTest,
    ::testing::Values(
        HostSettings{"ScissorOverOneCorner", true, {1, 1, 2, 2}, kAllChannels, {0.f, 0.f, 0.f, 0.f}},
        HostSettings{"ScissorOutsideTheTarget", true, {50, 50, 4, 4}, kAllChannels, {0.f, 0.f, 0.f, 0.f}},
        HostSettings{"RedAndAlphaMasked", false, {0, 0, 1, 1}, {GL_FALSE, GL_TRUE, GL_TRUE, GL_FALSE},
                     {0.f, 0.f, 0.f, 0.f}},
        HostSettings{"EveryChannelMasked", false, {0, 0, 1, 1}, {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE},
                     {0.f, 0.f, 0.f, 0.f}},
        HostSettings{"BrightClearColour", false, {0, 0, 1, 1}, kAllChannels, {1.f, 0.5f, 0.25f, 1.f}},
        HostSettings{"AllAtOnce", true, {2, 0, 1, 3}, {GL_TRUE, GL_FALSE, GL_FALSE, GL_TRUE},
                     {0.75f, 1.f, 0.f, 0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

class RenderTargetUnpackBufferTest : public GLTest, public ::testing::WithParamInterface<GLenum> {};

// A host may leave a pixel-unpack buffer bound; a target's storage must not
// be read from it (16 bytes would be far too few anyway).
TEST_P(RenderTargetUnpackBufferTest, CreateIgnoresTheHostsUnpackBuffer) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    // 16 bytes against the 256 bytes an 8 x 8 RGBA8 upload would need, and more for the float
    // formats, so reading storage from this buffer would raise a GL error.
    glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STREAM_DRAW);
    // Cleared so that only errors raised by create() count below.
    gl->debugLog().clear();

    ffgl::RenderTarget target;
    EXPECT_TRUE(target.create(8, 8, GetParam()));
    EXPECT_TRUE(gl->debugLog().noErrorsSinceClear()) << ::testing::PrintToString(gl->debugLog().errorTexts());
    // create() must leave the host's unpack buffer bound as it found it.
    GLint bound = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), buffer);

    // Checked only when create() succeeded, since its failure is already reported above; 3e-3 is
    // wider than half an 8-bit step (about 0.002).
    if (target.ready()) {
        fill(target, {0.5f, 0.25f, 1.f, 0.75f});
        EXPECT_TRUE(mismatches(readFloats(target), [](int, int) { return RgbaF{0.5f, 0.25f, 1.f, 0.75f}; }, 3e-3)
                        .empty());
    }
    target.release();
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    gl->debugLog().clear();  // errors, if any, were reported above
}

// The generator turns each format into a suffix; the default branch covers GL_RGBA8.
INSTANTIATE_TEST_SUITE_P(Formats, RenderTargetUnpackBufferTest, ::testing::Values(GL_RGBA8, GL_RGBA16F, GL_RGBA32F),
                         [](const auto& info) {
                             switch (info.param) {
                                 case GL_RGBA16F: return std::string("RGBA16F");
                                 case GL_RGBA32F: return std::string("RGBA32F");
                                 default: return std::string("RGBA8");
                             }
                         });

}  // namespace
}  // namespace orin::testing

// A framebuffer over several targets: one draw fills each with its own
// output, and it refuses targets it could not draw into as one.
namespace orin::testing {
namespace {

// Writes a different constant colour to locations 0 and 1, so each target's read shows which
// output it got.
const char* kTwoOutputsFragmentText = R"(#version 410 core
layout(location = 0) out vec4 first;
layout(location = 1) out vec4 second;
void main() { first = vec4(0.25, 0.5, 0.75, 1.0); second = vec4(1.0, 0.0, 0.5, 0.5); }
)";

using MultiTargetFramebufferTest = GLTest;

TEST_F(MultiTargetFramebufferTest, OneDrawWritesEachOutputIntoItsOwnTarget) {
    ffgl::RenderTarget first, second;
    ASSERT_TRUE(first.create(4, 2, GL_RGBA16F));
    ASSERT_TRUE(second.create(4, 2, GL_RGBA16F));
    ffgl::MultiTargetFramebuffer both;
    ASSERT_TRUE(both.create({&first, &second}));
    // Both targets are 4 x 2, so the framebuffer reports that size.
    EXPECT_EQ(both.width(), 4);
    EXPECT_EQ(both.height(), 2);

    ffgl::ShaderProgram program;
    ffgl::ScreenQuad quad;
    ASSERT_TRUE(program.compile(kQuadVertexText, kTwoOutputsFragmentText, "two outputs"));
    ASSERT_TRUE(quad.create());
    glBindFramebuffer(GL_FRAMEBUFFER, both.framebuffer());
    // A 4 x 2 viewport makes the quad cover all eight texels of each target.
    glViewport(0, 0, 4, 2);
    glUseProgram(program.id());
    quad.draw();
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    EXPECT_TRUE(mismatches(readFloats(first), [](int, int) { return RgbaF{0.25f, 0.5f, 0.75f, 1.f}; }, 1e-3).empty());
    EXPECT_TRUE(mismatches(readFloats(second), [](int, int) { return RgbaF{1.f, 0.f, 0.5f, 0.5f}; }, 1e-3).empty());

    // Releasing the framebuffer deletes only its own object; the targets keep their textures and
    // are released on their own.
    const GLuint framebuffer = both.framebuffer();
    both.release();
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_TRUE(glIsTexture(first.texture())) << "the targets keep their textures";
    quad.release();
    program.release();
    first.release();
    second.release();
}

TEST_F(MultiTargetFramebufferTest, RefusesTargetsItCannotDrawIntoAsOne) {
    ffgl::RenderTarget small, large, empty;
    ASSERT_TRUE(small.create(4, 2, GL_RGBA16F));
    ASSERT_TRUE(large.create(8, 2, GL_RGBA16F));
    struct Case {
        const char* name;
        std::initializer_list<const ffgl::RenderTarget*> targets;
    };
    // The last case lists the same ready target five times; the empty target was never created, so
    // it is not ready.
    const Case cases[] = {
        {"no target", {}},
        {"different sizes", {&small, &large}},
        {"a target that is not ready", {&small, &empty}},
        {"more than it can attach", {&small, &small, &small, &small, &small}},
    };
    // A framebuffer generated before and one after the loop bracket it: if each refused create
    // deleted what it had generated, the second name directly follows the first.
    GLuint probe = 0;
    glGenFramebuffers(1, &probe);
    for (const Case& c : cases) {
        ffgl::MultiTargetFramebuffer framebuffer;
        EXPECT_FALSE(framebuffer.create(c.targets)) << c.name;
        EXPECT_FALSE(framebuffer.ready()) << c.name;
    }
    GLuint after = 0;
    glGenFramebuffers(1, &after);
    EXPECT_EQ(after, probe + 1) << "a refused framebuffer was left behind";
    glDeleteFramebuffers(1, &probe);
    glDeleteFramebuffers(1, &after);
    small.release();
    large.release();
}

}  // namespace
}  // namespace orin::testing
