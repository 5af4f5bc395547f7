/*
 * Compares a rendered frame with its recording channel by channel and judges the result against a
 * fixed tolerance. When the comparison fails, it writes the rendered frame and a picture of the
 * difference to disk. comparePictures gathers the counts that withinTolerance and describe read.
 * comparePictures and differencePicture both walk the rendered frame's width and height and index
 * the recording at the same coordinates, so callers check the sizes first; keepFailedRender does
 * that before it draws the difference.
 */
#include "RenderComparison.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "media/PngIO.h"

namespace orin::testing {

PictureDifference comparePictures(const media::Image& rendered, const media::Image& recorded) {
    PictureDifference d;
    for (std::uint32_t y = 0; y < rendered.height; ++y) {
        for (std::uint32_t x = 0; x < rendered.width; ++x) {
            for (int ch = 0; ch < 4; ++ch) {
                ++d.channels;
                // The bytes are widened to int before subtracting, so a darker rendering gives a
                // negative value that std::abs turns into the real distance.
                const int difference = std::abs(int(rendered.at(x, y)[ch]) - int(recorded.at(x, y)[ch]));
                if (!difference) continue;
                // The post-increment compares the old count, so only the first differing channel
                // in row-major order sets first; "rgba"[ch] names that channel by indexing the
                // literal.
                if (d.differing++ == 0)
                    d.first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + "rgba"[ch];
                if (difference > 1) ++d.beyondOne;
                d.largest = std::max(d.largest, difference);
            }
        }
    }
    return d;
}

namespace {
constexpr int kLargestAllowed = 2;
}  // namespace

bool withinTolerance(const PictureDifference& d) {
    // Both limits must hold, and multiplying avoids a division: a 100x100 frame has 40,000
    // channels, so 40 channels beyond one pass (40,000 <= 40,000) and a 41st fails.
    return d.largest <= kLargestAllowed && d.beyondOne * 1000 <= d.channels;
}

std::string describe(const PictureDifference& d) {
    return std::to_string(d.differing) + " of " + std::to_string(d.channels) + " channels differ, " +
           std::to_string(d.beyondOne) + " by more than 1, by up to " + std::to_string(d.largest) + "; " + d.first;
}

media::Image differencePicture(const media::Image& rendered, const media::Image& recorded) {
    media::Image picture(rendered.width, rendered.height);
    for (std::uint32_t y = 0; y < rendered.height; ++y) {
        for (std::uint32_t x = 0; x < rendered.width; ++x) {
            const std::uint8_t* a = rendered.at(x, y);
            const std::uint8_t* b = recorded.at(x, y);
            int largest = 0;
            for (int ch = 0; ch < 4; ++ch) largest = std::max(largest, std::abs(int(a[ch]) - int(b[ch])));
            std::uint8_t* out = picture.at(x, y);
            if (largest) {
                // Red starts at 144 for a one-step difference and rises 16 per step, so a
                // difference of 3 gives 176; from a difference of 8 on, it is capped at 255.
                out[0] = std::uint8_t(std::min(255, 128 + 16 * largest));
                out[1] = out[2] = 0;
            } else {
                // The recording's RGB sum divided by 12 is a quarter of its average, so 80, 80, 80
                // gives a grey of 20.
                out[0] = out[1] = out[2] = std::uint8_t((b[0] + b[1] + b[2]) / 12);
            }
            out[3] = 255;
        }
    }
    return picture;
}

std::string keepFailedRender(const std::string& folder, const std::string& name, const media::Image& rendered,
                             const media::Image& recorded) {
    const std::string base = (std::filesystem::path(folder) / name).string();
    try {
        // Creates every missing parent folder; any std::exception thrown by this or the writes
        // below becomes a message line instead of ending the test.
        std::filesystem::create_directories(folder);
        std::string lines = "\n  rendered frame: " + base + ".actual.png";
        media::writePng(base + ".actual.png", rendered);
        // With differing sizes only the rendered frame is kept, since differencePicture indexes
        // the recording at the rendered frame's coordinates.
        if (rendered.width == recorded.width && rendered.height == recorded.height) {
            media::writePng(base + ".diff.png", differencePicture(rendered, recorded));
            lines += "\n  difference: " + base + ".diff.png";
        }
        return lines;
    } catch (const std::exception& error) {
        return "\n  could not keep the rendered frame in " + folder + ": " + error.what();
    }
}

}  // namespace orin::testing
