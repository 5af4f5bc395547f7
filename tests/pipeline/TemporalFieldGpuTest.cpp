// TemporalField on a real context: allocation arms the warm-up, layers flip
// together, release keeps the warm-up counter and a failed allocation holds
// nothing. (That every new member starts cleared is checked by counting: on
// llvmpipe new texture storage reads zero whether cleared or not.)
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/GLPixels.h"
#include "pipeline/TemporalField.h"

namespace orin::testing {
namespace {

// Each allocation in these tests uses this size, except the warm-up test's second allocation,
// which adds 1 to the height (32x17) so that the re-allocation is at a new size.
constexpr int kPairWidth = 32;
constexpr int kPairHeight = 16;

// Lists, for each layer, newest and then next, so index 2*layer is that layer's newest member and
// 2*layer+1 is its next. LayersShareOneIndex relies on this order.
std::vector<const ffgl::RenderTarget*> members(const TemporalField& field, int layers) {
    std::vector<const ffgl::RenderTarget*> all;
    for (int layer = 0; layer < layers; ++layer) {
        all.push_back(&field.newest(layer));
        all.push_back(&field.next(layer));
    }
    return all;
}

// Copies out the texture names in the same order as members. Plain GLuint values can still be
// passed to glIsTexture after release has deleted the textures.
std::vector<GLuint> textures(const TemporalField& field, int layers) {
    std::vector<GLuint> names;
    for (const ffgl::RenderTarget* member : members(field, layers)) names.push_back(member->texture());
    return names;
}

using TemporalFieldTest = GLTest;

// After allocate, warm() reads 0. It stays 0 after one advance, becomes 1 after the second and
// stays 1 after that. The loop allocates twice, first at height 16 and then at 17. The second pass
// shows that re-allocating rearms a counter that had already reached 1.
TEST_F(TemporalFieldTest, AllocationArmsTheWarmUp) {
    TemporalField field(GL_RGBA16F);
    for (int allocation = 0; allocation < 2; ++allocation) {
        SCOPED_TRACE("allocation " + std::to_string(allocation));
        ASSERT_TRUE(field.allocate(kPairWidth, kPairHeight + allocation));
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

// Two layers give four member textures. Each advance swaps newest and next in both layers at once.
// Trace: with before = [n0, x0, n1, x1], after one advance newest(0) is x0 (before[1]) and next(0)
// is n0 (before[0]); layer 1 takes before[3] and before[2].
TEST_F(TemporalFieldTest, LayersShareOneIndex) {
    TemporalField field(GL_RGBA8, 2);
    ASSERT_TRUE(field.allocate(kPairWidth, kPairHeight));
    const std::vector<GLuint> names = textures(field, 2);
    // A set of size 4 means no two of the four members hold the same texture name.
    EXPECT_EQ(std::set<GLuint>(names.begin(), names.end()).size(), 4u) << "members share a texture";

    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE("advance " + std::to_string(step));
        const std::vector<GLuint> before = textures(field, 2);
        field.advance();
        for (int layer = 0; layer < 2; ++layer) {
            EXPECT_EQ(field.newest(layer).texture(), before[std::size_t(2 * layer + 1)]) << "layer " << layer;
            EXPECT_EQ(field.next(layer).texture(), before[std::size_t(2 * layer)]) << "layer " << layer;
        }
    }
    field.release();
}

// For 0 to 3 advances, release deletes all four textures, reports width and height 0 and clears
// ready. It leaves warmUp's remaining count and warm value exactly as they were, so release does
// not rearm the warm-up.
TEST_F(TemporalFieldTest, ReleaseFreesTheMembersAndKeepsTheWarmUpCounter) {
    for (int advances = 0; advances <= 3; ++advances) {
        SCOPED_TRACE(std::to_string(advances) + " advances before release");
        TemporalField field(GL_RGBA16F, 2);
        ASSERT_TRUE(field.allocate(kPairWidth, kPairHeight));
        for (int i = 0; i < advances; ++i) field.advance();
        // The counter is taken by value, so later changes to field.warmUp do not alter the
        // snapshot.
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

// A width and height that allocate must refuse. The name becomes the suffix of the instantiated
// test.
struct FailedSize {
    const char* name;
    int width, height;
};

class TemporalFieldFailedAllocationTest : public GLTest, public ::testing::WithParamInterface<FailedSize> {};

// The field first holds a good allocation. The refused allocate must then drop that storage as
// well: ready false, size 0, every member not ready with texture 0, and the earlier names deleted.
TEST_P(TemporalFieldFailedAllocationTest, HoldsNothing) {
    TemporalField field(GL_RGBA16F, 2);
    ASSERT_TRUE(field.allocate(kPairWidth, kPairHeight));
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

// Zero width, zero height, both zero and a negative width. The lambda names each instance from its
// param.
INSTANTIATE_TEST_SUITE_P(Sizes, TemporalFieldFailedAllocationTest,
                         ::testing::Values(FailedSize{"ZeroWidth", 0, kPairHeight}, FailedSize{"ZeroHeight", kPairWidth, 0},
                                           FailedSize{"Empty", 0, 0}, FailedSize{"NegativeWidth", -4, kPairHeight}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orin::testing
