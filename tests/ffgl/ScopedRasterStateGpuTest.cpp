// ScopedDefaultRasterState: inside the scope nothing the host left on can
// change what a draw or a clear writes, into any draw buffer a pass writes;
// after it the context is exactly as it was on entry, buffer by buffer.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/GLPixels.h"
#include "ffgl/ScopedBindings.h"
#include "host/GLStateSnapshot.h"

namespace orin::testing {
namespace {

struct EntryState {
    const char* name;
    // Each flag becomes one capability switched in apply(); the mask applies to all draw buffers
    // before buffer 1 gets its own.
    bool blend, scissor, depth, stencil, cull;
    std::array<GLboolean, 4> colourMask;
    // Draw buffer 1's own blend switch and mask, set after the others.
    bool blendBuffer1;
    std::array<GLboolean, 4> colourMaskBuffer1;
};

// glColorMask and glEnable(GL_BLEND) set every draw buffer, so buffer 1's own switch and mask are
// set after them, or they would be overwritten.
void apply(const EntryState& state) {
    const std::pair<GLenum, bool> capabilities[] = {{GL_BLEND, state.blend},
                                                    {GL_SCISSOR_TEST, state.scissor},
                                                    {GL_DEPTH_TEST, state.depth},
                                                    {GL_STENCIL_TEST, state.stencil},
                                                    {GL_CULL_FACE, state.cull}};
    for (const auto& [capability, on] : capabilities) on ? glEnable(capability) : glDisable(capability);
    glColorMask(state.colourMask[0], state.colourMask[1], state.colourMask[2], state.colourMask[3]);
    state.blendBuffer1 ? glEnablei(GL_BLEND, 1) : glDisablei(GL_BLEND, 1);
    const std::array<GLboolean, 4>& mask1 = state.colourMaskBuffer1;
    glColorMaski(1, mask1[0], mask1[1], mask1[2], mask1[3]);
}

class ScopedDefaultRasterStateTest : public GLTest, public ::testing::WithParamInterface<EntryState> {};

TEST_P(ScopedDefaultRasterStateTest, DefaultsInsideAndTheEntryStateAfter) {
    // Settings beside the switched ones, which the scope must not touch.
    glBlendFuncSeparate(GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_SRC_ALPHA);
    glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_MAX);
    // Buffer 1 gets a blend function of its own, so that a scope restoring one function to every
    // buffer would show in the snapshot.
    glBlendFunci(1, GL_ZERO, GL_ONE);
    glScissor(1, 2, 3, 4);
    glCullFace(GL_FRONT);
    glDepthFunc(GL_GREATER);
    apply(GetParam());
    // Captured after apply(), so it records the exact entry state, per-buffer settings included.
    const host::GLStateSnapshot before = host::GLStateSnapshot::capture();

    {
        // Inside the scope scissor, depth, stencil and culling must be off, and blending off with
        // a full colour mask on every buffer up to kMaxDrawBuffersWritten.
        ffgl::ScopedDefaultRasterState scope;
        for (GLenum capability : {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_CULL_FACE})
            EXPECT_FALSE(glIsEnabled(capability)) << "capability 0x" << std::hex << capability;
        for (GLuint buffer = 0; buffer < ffgl::kMaxDrawBuffersWritten; ++buffer) {
            EXPECT_FALSE(glIsEnabledi(GL_BLEND, buffer)) << "blending on draw buffer " << buffer;
            GLboolean mask[4] = {};
            glGetBooleani_v(GL_COLOR_WRITEMASK, buffer, mask);
            EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]) << "colour mask of draw buffer " << buffer;
        }
    }

    // An empty list means that every captured setting, buffer by buffer, is back as it was on
    // entry.
    EXPECT_EQ(host::describeChanges(before, host::GLStateSnapshot::capture()), std::vector<std::string>{});
    // The face chosen before entry must survive, even though the scope switched culling itself
    // off.
    GLint cullFace = 0;
    glGetIntegerv(GL_CULL_FACE_MODE, &cullFace);
    EXPECT_EQ(cullFace, GL_FRONT);
}

constexpr std::array<GLboolean, 4> kNoChannel{GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};

// The first cases switch everything together; the last three set buffer 1 apart from buffer 0 and
// check that the restore keeps the two apart.
INSTANTIATE_TEST_SUITE_P(
    EntryStates, ScopedDefaultRasterStateTest,
    ::testing::Values(
        EntryState{"AllOff", false, false, false, false, false, kAllChannels, false, kAllChannels},
        EntryState{"AllOn", true, true, true, true, true, kNoChannel, true, kNoChannel},
        EntryState{"BlendAndCull", true, false, false, false, true, kAllChannels, true, kAllChannels},
        EntryState{"ScissorDepthStencil", false, true, true, true, false, kAllChannels, false, kAllChannels},
        EntryState{"GreenMasked", false, false, false, false, false, {GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE}, false,
                   {GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE}},
        EntryState{"AlphaOnlyWithBlend", true, false, false, false, false, {GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE},
                   true, {GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE}},
        // Settings that differ between the buffers come back as they were.
        EntryState{"BlendOnBuffer1Only", false, false, false, false, false, kAllChannels, true, kAllChannels},
        EntryState{"Buffer1Masked", false, false, false, false, false, kAllChannels, false, kNoChannel},
        EntryState{"Buffer0BlendsAndBuffer1Not", true, false, false, false, false, {GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE},
                   false, kAllChannels}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orin::testing
