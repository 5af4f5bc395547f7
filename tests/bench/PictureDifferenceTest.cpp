// How orin-bench --against tells two builds' pictures apart: frames and
// channels that differ, and by how much at most.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bench/PictureDifference.h"

namespace orin::bench {
namespace {

TEST(PictureDifference, CountsFramesAndChannelsAndTheLargestStep) {
    const std::vector<std::uint8_t> picture = {10, 20, 30, 255, 0, 0, 0, 0};
    std::vector<std::uint8_t> oneStep = picture;
    oneStep[1] = 21;
    std::vector<std::uint8_t> threeSteps = picture;
    threeSteps[4] = 3;
    threeSteps[7] = 1;

    PictureDifference d;
    d.add(picture, picture);
    EXPECT_TRUE(d.identical());
    d.add(picture, oneStep);
    d.add(threeSteps, picture);
    EXPECT_FALSE(d.identical());
    EXPECT_EQ(d.frames, 3u);
    EXPECT_EQ(d.differentFrames, 2u);
    EXPECT_EQ(d.channels, 24u);
    EXPECT_EQ(d.differing, 3u);
    EXPECT_EQ(d.largest, 3);
}

TEST(PictureDifference, PicturesOfDifferentSizesDifferEntirely) {
    PictureDifference d;
    d.add({1, 2, 3, 4}, {1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(d.differentFrames, 1u);
    EXPECT_EQ(d.differing, 8u);
    EXPECT_EQ(d.largest, 255);
}

}  // namespace
}  // namespace orin::bench
