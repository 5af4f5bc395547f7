// Sharing rules of the scene-target pool, on fake targets and contexts so the
// bookkeeping is checked on its own.
#include <gtest/gtest.h>

#include "pipeline/SceneTargetPool.h"

namespace orin {
namespace {

// The pool gets a create callback, a release callback and a function that returns the current
// context; the counters record how often it creates and releases targets.
class SceneTargetPoolTest : public ::testing::Test {
protected:
    // A distinct pointer value that is only compared; changing it makes the pool see another
    // context.
    const void* context = reinterpret_cast<const void*>(0x1);
    int created = 0;
    int released = 0;
    bool failCreation = false;
    // Returning false without counting lets a test make creation fail.
    SceneTargetPool pool{[this](ffgl::RenderTarget&, int, int) {
                             if (failCreation) return false;
                             ++created;
                             return true;
                         },
                         [this](ffgl::RenderTarget&) { ++released; }, [this] { return context; }};
};

// Acquiring the same size twice shares one record and creates one target, and the target is freed
// only when the reference count drops from 1 to 0.
TEST_F(SceneTargetPoolTest, InstancesOfOneSizeShareAndTheLastReleaseFrees) {
    SceneTargetSlot first, second;
    ASSERT_TRUE(pool.acquire(first, 960, 540));
    ASSERT_TRUE(pool.acquire(second, 960, 540));
    EXPECT_EQ(first.record, second.record);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(first.record->references, 2);

    pool.release(first);
    EXPECT_EQ(first.record, nullptr);
    EXPECT_EQ(released, 0) << "the other instance still draws into it";
    EXPECT_EQ(second.record->references, 1);

    pool.release(second);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(pool.recordCount(), 0u);
}

// Acquiring the same size again into a slot that already holds that size leaves its reference
// count at 1.
TEST_F(SceneTargetPoolTest, ReacquiringTheSameSizeKeepsTheRecord) {
    SceneTargetSlot slot;
    ASSERT_TRUE(pool.acquire(slot, 960, 540));
    SceneTargetRecord* record = slot.record;
    ASSERT_TRUE(pool.acquire(slot, 960, 540));
    EXPECT_EQ(slot.record, record);
    EXPECT_EQ(record->references, 1);
    EXPECT_EQ(created, 1);
}

// Moving the slot to a new size creates a second target and frees the old one, which had no other
// users.
TEST_F(SceneTargetPoolTest, ANewSizeMovesTheSlotAndFreesTheOldTarget) {
    SceneTargetSlot slot;
    ASSERT_TRUE(pool.acquire(slot, 960, 540));
    ASSERT_TRUE(pool.acquire(slot, 1440, 810));
    EXPECT_EQ(created, 2);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(pool.recordCount(), 1u);
    EXPECT_EQ(slot.record->width, 1440);
}

TEST_F(SceneTargetPoolTest, ContextsNeverShare) {
    SceneTargetSlot first, second;
    ASSERT_TRUE(pool.acquire(first, 960, 540));
    context = reinterpret_cast<const void*>(0x2);
    ASSERT_TRUE(pool.acquire(second, 960, 540));
    EXPECT_NE(first.record, second.record);
    EXPECT_EQ(pool.recordCount(), 2u);
}

// A failed creation leaves the slot empty and stores no record, so a later acquire can succeed.
TEST_F(SceneTargetPoolTest, FailedCreationLeavesNothingBehind) {
    SceneTargetSlot slot;
    failCreation = true;
    EXPECT_FALSE(pool.acquire(slot, 960, 540));
    EXPECT_EQ(slot.record, nullptr);
    EXPECT_EQ(pool.recordCount(), 0u);
    failCreation = false;
    EXPECT_TRUE(pool.acquire(slot, 960, 540)) << "the next frame tries again";
}

TEST_F(SceneTargetPoolTest, ReleasingKeepsOtherRecordsInOrder) {
    SceneTargetSlot a, b, c;
    ASSERT_TRUE(pool.acquire(a, 100, 100));
    ASSERT_TRUE(pool.acquire(b, 200, 200));
    ASSERT_TRUE(pool.acquire(c, 300, 300));
    pool.release(b);
    EXPECT_EQ(pool.recordCount(), 2u);
    SceneTargetSlot again;
    ASSERT_TRUE(pool.acquire(again, 300, 300));
    EXPECT_EQ(again.record, c.record);
    // The first release drops the reference count on c's record from 2 to 1 and empties the slot;
    // the second release then finds the slot empty and changes nothing.
    pool.release(again);  // an empty slot released twice changes nothing
    pool.release(again);
    EXPECT_EQ(c.record->references, 1);
}

}  // namespace
}  // namespace orin
