// The comparison of rendered frames with their recordings: the tolerance
// rule lets rounding steps through and nothing more, and a failed frame is
// kept with a picture of its difference.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "support/TempFolder.h"
#include "media/PngIO.h"
#include "RenderComparison.h"

namespace orin::testing {
namespace {

// Each case starts from a 100x100 frame of flat 100s, moves the listed channels, and states
// whether withinTolerance should accept the result.
TEST(ToleranceRule, AllowsRoundingStepsOnly) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::size_t, int>> changes;  // channel index, amount
        bool within;
    };
    // 100 x 100 pixels: 40,000 channels, so 40 may move by 2.
    std::vector<std::pair<std::size_t, int>> forty, fortyOne, manyOnes;
    // Stepping by 97 puts the 41 changed channels on distinct indices below 40,000; the first 40
    // go to forty, the 41st to fortyOne, which then also receives those 40.
    for (std::size_t i = 0; i < 41; ++i) (i < 40 ? forty : fortyOne).push_back({i * 97, 2});
    fortyOne.insert(fortyOne.end(), forty.begin(), forty.end());
    // Every even channel moves by one, half the frame, and the frame still passes because only
    // moves beyond one count against the 0.1 % limit.
    for (std::size_t i = 0; i < 20000; ++i) manyOnes.push_back({i * 2, 1});
    const Case cases[] = {
        {"identical", {}, true},
        {"any number of channels by one", manyOnes, true},
        {"0.1 % of the channels by two", forty, true},
        {"one channel more", fortyOne, false},
        {"a single channel by three", {{123, 3}}, false},
        {"downwards counts too", {{5, -3}}, false},
    };
    for (const Case& c : cases) {
        media::Image recorded(100, 100), rendered(100, 100);
        std::fill(recorded.pixels.begin(), recorded.pixels.end(), std::uint8_t(100));
        rendered.pixels = recorded.pixels;
        // The amounts keep 100 + amount inside a byte; -3 gives 97, a distance of 3 once
        // comparePictures takes the absolute value.
        for (const auto& [channel, amount] : c.changes) rendered.pixels[channel] = std::uint8_t(100 + amount);
        EXPECT_EQ(withinTolerance(comparePictures(rendered, recorded)), c.within) << c.what;
    }
}

TEST(FailedRender, KeepsTheFrameAndItsDifferenceAndNamesThem) {
    TempFolder scratch;
    media::Image recorded(4, 3);
    std::fill(recorded.pixels.begin(), recorded.pixels.end(), std::uint8_t(80));
    media::Image rendered = recorded;
    // Green at (2, 1) moves from 80 to 83, a difference of 3, drawn as red 128 + 16 * 3 = 176;
    // every other pixel shows (80 * 3) / 12 = 20 grey.
    rendered.at(2, 1)[1] = 83;
    // None of these folders exist yet, so the test also checks that keepFailedRender creates the
    // whole path.
    const std::string folder = scratch / "not/yet/there";
    const std::string message = keepFailedRender(folder, "tiny", rendered, recorded);

    const std::string actual = folder + "/tiny.actual.png", diff = folder + "/tiny.diff.png";
    EXPECT_NE(message.find(actual), std::string::npos) << message;
    EXPECT_NE(message.find(diff), std::string::npos) << message;
    // The rendered bytes must come back unchanged from the PNG.
    EXPECT_EQ(media::readPng(actual).pixels, rendered.pixels) << "the rendered bytes as they are";
    const media::Image difference = media::readPng(diff);
    const std::uint8_t agree[4] = {20, 20, 20, 255}, differ[4] = {176, 0, 0, 255};
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            const std::uint8_t* expected = x == 2 && y == 1 ? differ : agree;
            EXPECT_TRUE(std::equal(expected, expected + 4, difference.at(x, y))) << "pixel " << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace orin::testing
