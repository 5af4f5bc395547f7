// The host time orin-live sends: the monotonic clock from the first frame,
// held while paused and going on from there, or 1/30 s a frame.
#include <gtest/gtest.h>

#include "tools/live/LiveClock.h"

namespace orin::live {
namespace {

TEST(LiveClock, FollowsTheClockFromTheFirstFrameAndHoldsWhilePaused) {
    LiveClock clock(false);
    EXPECT_EQ(clock.advance(100.0), 0.0);
    EXPECT_DOUBLE_EQ(clock.advance(100.25), 0.25);
    clock.togglePause(100.5);  // paused after another 0.25 s of running
    EXPECT_TRUE(clock.paused());
    EXPECT_DOUBLE_EQ(clock.advance(101.0), 0.5) << "the picture holds";
    EXPECT_DOUBLE_EQ(clock.advance(107.0), 0.5);
    clock.togglePause(108.0);
    EXPECT_DOUBLE_EQ(clock.advance(108.0), 0.5) << "resuming does not jump over the pause";
    // (Differences of readings around 100 s keep about 1e-14 s of precision.)
    EXPECT_NEAR(clock.advance(108.1), 0.6, 1e-9);
    EXPECT_NEAR(clock.advance(108.0), 0.6, 1e-9) << "a clock read that went back never runs time back";
    EXPECT_NEAR(clock.advance(108.2), 0.8, 1e-9);
    EXPECT_NEAR(clock.time(), 0.8, 1e-9);
}

TEST(LiveClock, FixedStepAdvancesAThirtiethPerFrameWhateverTheClock) {
    LiveClock clock(true);
    EXPECT_EQ(clock.advance(5.0), 0.0);
    EXPECT_DOUBLE_EQ(clock.advance(9.0), 1.0 / 30.0);
    clock.togglePause(9.5);
    EXPECT_DOUBLE_EQ(clock.advance(20.0), 1.0 / 30.0);
    clock.togglePause(21.0);
    for (int frame = 2; frame <= 300; ++frame) clock.advance(21.0);
    EXPECT_EQ(clock.time(), 300.0 / 30.0) << "frame n is at exactly n / 30, not a sum of rounded steps";
}

}  // namespace
}  // namespace orin::live
