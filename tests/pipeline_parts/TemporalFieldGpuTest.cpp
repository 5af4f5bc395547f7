// TemporalField on a real context: a cleared allocation holds transparent
// black even on memory that was just someone else's, allocation arms the
// warm-up, layers flip together, release keeps the warm-up counter and a
// failed allocation holds nothing.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GpuTestSupport.h"
#include "pipeline/TemporalField.h"

namespace orin::gputest {
namespace {

// Every allocation here uses 32x16, except the warm-up test's second allocation, which is 32x17.
constexpr int kWidth = 32;
constexpr int kHeight = 16;

// Members in layer order, newest before next. A member's layer is its index divided by 2, and odd
// indices are next.
std::vector<const ffgl::RenderTarget*> members(const TemporalField& field, int layers) {
    std::vector<const ffgl::RenderTarget*> all;
    for (int layer = 0; layer < layers; ++layer) {
        all.push_back(&field.newest(layer));
        all.push_back(&field.next(layer));
    }
    return all;
}

// Texture names in member order, held as plain values so glIsTexture can check them after release.
std::vector<GLuint> textures(const TemporalField& field, int layers) {
    std::vector<GLuint> names;
    for (const ffgl::RenderTarget* member : members(field, layers)) names.push_back(member->texture());
    return names;
}

// One recycled-memory case: the member format, the layer count, and whether host state is left set
// while the field allocates.
struct RecycledCase {
    const char* name;
    GLenum format;
    int layers;
    bool hostScissorAndMask;  // the host left a scissor box and a colour mask set
};

class TemporalFieldRecycledTest : public GLTest, public ::testing::WithParamInterface<RecycledCase> {};

// Fills 2*layers same-size targets with opaque white, then frees them. A Cleared field allocated
// right afterwards must read transparent black (RgbaF{}) in every member at tolerance 0.0. Each
// member must also be exactly kWidth by kHeight.
TEST_P(TemporalFieldRecycledTest, ClearedAllocationIsTransparentOnMemoryJustFreed) {
    const RecycledCase& c = GetParam();
    {
        // As many same-size targets as the field has members, filled bright
        // and freed, so the driver can hand their memory straight back.
        // llvmpipe gives new storage zeroed whatever it held before, so on
        // it this passes without the clear too; drivers that recycle
        // memory as it is are what it guards against.
        std::vector<ffgl::RenderTarget> bright(std::size_t(2 * c.layers));
        // Each bright target is created in the case's own format and size, so the freed storage
        // matches what the field asks for.
        for (ffgl::RenderTarget& target : bright) {
            ASSERT_TRUE(target.create(kWidth, kHeight, c.format));
            fill(target, {1.f, 1.f, 1.f, 1.f});
        }
        // glFinish waits for the white fills to execute before the targets are released, so the
        // freed memory really holds white.
        glFinish();
        for (ffgl::RenderTarget& target : bright) target.release();
    }
    // With the flag set, only a 3x2 box at the origin passes the scissor and only green is
    // writable. A clear that obeyed this state would leave almost every texel white, so the check
    // passes only if allocate clears all of every member anyway.
    if (c.hostScissorAndMask) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 3, 2);
        glColorMask(GL_FALSE, GL_TRUE, GL_FALSE, GL_FALSE);
    }

    TemporalField field(c.format, TemporalField::Contents::Cleared, c.layers);
    ASSERT_TRUE(field.allocate(kWidth, kHeight));

    // Scissor and mask are reset only after allocate returns, so allocation alone ran under the
    // host state.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // Counts members so each trace line names the layer (index / 2) and whether it is newest or
    // next.
    int index = 0;
    for (const ffgl::RenderTarget* member : members(field, c.layers)) {
        SCOPED_TRACE("layer " + std::to_string(index / 2) + (index % 2 ? " next" : " newest"));
        ++index;
        EXPECT_EQ(member->width(), kWidth);
        EXPECT_EQ(member->height(), kHeight);
        // The expected image is transparent black at every pixel. An empty list of mismatches
        // means every texel matched.
        EXPECT_EQ(mismatches(readFloats(*member), [](int, int) { return RgbaF{}; }, 0.0), std::vector<std::string>{});
    }
    field.release();
}

// Covers 8-bit, half-float and full-float formats, one and two layers, and the two-layer
// half-float case under the host's scissor and mask.
INSTANTIATE_TEST_SUITE_P(Cases, TemporalFieldRecycledTest,
                         ::testing::Values(RecycledCase{"Rgba8OneLayer", GL_RGBA8, 1, false},
                                           RecycledCase{"Rgba16fTwoLayers", GL_RGBA16F, 2, false},
                                           RecycledCase{"Rgba32fOneLayer", GL_RGBA32F, 1, false},
                                           RecycledCase{"Rgba16fTwoLayersUnderHostScissorAndMask", GL_RGBA16F, 2,
                                                        true}),
                         [](const auto& info) { return std::string(info.param.name); });

using TemporalFieldTest = GLTest;

// Warm-up reads 0 after allocate and after one advance, then 1 from the second advance on. The
// second allocation at 32x17 rearms it.
TEST_F(TemporalFieldTest, AllocationArmsTheWarmUp) {
    TemporalField field(GL_RGBA16F, TemporalField::Contents::Cleared);
    for (int allocation = 0; allocation < 2; ++allocation) {
        SCOPED_TRACE("allocation " + std::to_string(allocation));
        ASSERT_TRUE(field.allocate(kWidth, kHeight + allocation));
        EXPECT_EQ(field.warmUp.warm(), 0.f);
        field.advance();
        EXPECT_EQ(field.warmUp.warm(), 0.f);
        field.advance();
        EXPECT_EQ(field.warmUp.warm(), 1.f);
        field.advance();
        EXPECT_EQ(field.warmUp.warm(), 1.f);
    }
    field.release();
}

TEST_F(TemporalFieldTest, LayersShareOneIndex) {
    // Undefined contents are enough here, since only which texture plays newest or next is
    // checked, never what it holds.
    TemporalField field(GL_RGBA8, TemporalField::Contents::Undefined, 2);
    ASSERT_TRUE(field.allocate(kWidth, kHeight));
    const std::vector<GLuint> names = textures(field, 2);
    // Four distinct names: no two members share a texture.
    EXPECT_EQ(std::set<GLuint>(names.begin(), names.end()).size(), 4u) << "members share a texture";

    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE("advance " + std::to_string(step));
        const std::vector<GLuint> before = textures(field, 2);
        field.advance();
        for (int layer = 0; layer < 2; ++layer) {
            // After an advance, newest takes the texture that was next (before[2*layer+1]) and
            // next takes the old newest (before[2*layer]), in both layers. Three steps check the
            // swap back and forth.
            EXPECT_EQ(field.newest(layer).texture(), before[std::size_t(2 * layer + 1)]) << "layer " << layer;
            EXPECT_EQ(field.next(layer).texture(), before[std::size_t(2 * layer)]) << "layer " << layer;
        }
    }
    field.release();
}

// Whatever the number of advances from 0 to 3, release deletes every member texture and zeroes the
// size, but keeps warmUp's remaining count and warm value.
TEST_F(TemporalFieldTest, ReleaseFreesTheMembersAndKeepsTheWarmUpCounter) {
    for (int advances = 0; advances <= 3; ++advances) {
        SCOPED_TRACE(std::to_string(advances) + " advances before release");
        TemporalField field(GL_RGBA16F, TemporalField::Contents::Cleared, 2);
        ASSERT_TRUE(field.allocate(kWidth, kHeight));
        for (int i = 0; i < advances; ++i) field.advance();
        const WarmUpCounter counter = field.warmUp;
        const std::vector<GLuint> names = textures(field, 2);

        field.release();

        EXPECT_EQ(field.warmUp.remaining, counter.remaining);
        EXPECT_EQ(field.warmUp.warm(), counter.warm());
        EXPECT_FALSE(field.ready());
        EXPECT_EQ(field.width(), 0);
        EXPECT_EQ(field.height(), 0);
        for (GLuint name : names) EXPECT_FALSE(glIsTexture(name)) << "texture " << name << " left behind";
    }
}

// A named width and height that allocate must refuse.
struct FailedSize {
    const char* name;
    int width, height;
};

class TemporalFieldFailedAllocationTest : public GLTest, public ::testing::WithParamInterface<FailedSize> {};

// A refused allocate also frees the good allocation made before it, so the field and every member
// end up empty and the old texture names are gone.
TEST_P(TemporalFieldFailedAllocationTest, HoldsNothing) {
    TemporalField field(GL_RGBA16F, TemporalField::Contents::Cleared, 2);
    ASSERT_TRUE(field.allocate(kWidth, kHeight));
    const std::vector<GLuint> names = textures(field, 2);

    EXPECT_FALSE(field.allocate(GetParam().width, GetParam().height));

    EXPECT_FALSE(field.ready());
    EXPECT_EQ(field.width(), 0);
    EXPECT_EQ(field.height(), 0);
    for (const ffgl::RenderTarget* member : members(field, 2)) {
        EXPECT_FALSE(member->ready());
        EXPECT_EQ(member->texture(), 0u);
    }
    for (GLuint name : names) EXPECT_FALSE(glIsTexture(name)) << "texture " << name << " left behind";
}

// Zero width, zero height, both zero and a negative width, each named from its param.
INSTANTIATE_TEST_SUITE_P(Sizes, TemporalFieldFailedAllocationTest,
                         ::testing::Values(FailedSize{"ZeroWidth", 0, kHeight}, FailedSize{"ZeroHeight", kWidth, 0},
                                           FailedSize{"Empty", 0, 0}, FailedSize{"NegativeWidth", -4, kHeight}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orin::gputest
