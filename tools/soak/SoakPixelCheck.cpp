/*
 * Checks one read-back frame pixel by pixel and counts what is wrong, then formats the counts for
 * a failure line. checkPixels walks the whole target once and sorts each pixel into at most one
 * failure kind. It keeps the first bad pixel as an example and at the end decides whether the
 * viewport is entirely transparent black. PixelReport::describe turns the finished report into
 * text.
 */
#include "tools/soak/SoakPixelCheck.h"

#include <cmath>
#include <cstdio>

namespace orin::soak {

PixelReport checkPixels(const std::vector<float>& rgba, std::uint32_t targetWidth, std::uint32_t targetHeight,
                        const PixelRect& viewport) {
    PixelReport report;
    // A short buffer marks every target pixel bad and returns at once, so the loop below never
    // reads past the end.
    if (rgba.size() < std::size_t(targetWidth) * targetHeight * 4) {
        report.badPixels = std::uint64_t(targetWidth) * targetHeight;
        report.hasExample = true;
        report.exampleWhat = "readback too short";
        return report;
    }
    std::uint64_t transparent = 0;
    for (std::uint32_t y = 0; y < targetHeight; ++y) {
        for (std::uint32_t x = 0; x < targetWidth; ++x) {
            // Rows are stored bottom-up, so y counts from the bottom, just like viewport.y.
            const float* p = &rgba[(std::size_t(y) * targetWidth + x) * 4];
            // Half-open bounds: a viewport at x 3 with width 10 covers columns 3 to 12.
            const bool inside = x >= viewport.x && x < viewport.x + viewport.width && y >= viewport.y &&
                                y < viewport.y + viewport.height;
            const bool isFill =
                p[0] == kTargetFill[0] && p[1] == kTargetFill[1] && p[2] == kTargetFill[2] && p[3] == kTargetFill[3];
            const char* what = nullptr;
            // Counted apart from the failure kinds because such a pixel passes every check; -0
            // also compares equal to 0 here.
            if (inside && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 0) ++transparent;
            // Each pixel lands in at most one kind, tested in this order, so badPixels is the sum
            // of the five counts. A pixel with NaN never equals the fill, so it goes on to the
            // finiteness test.
            if (!inside) {
                if (!isFill) {
                    ++report.drawnOutside;
                    what = "drawn outside the viewport";
                }
            } else if (isFill) {
                ++report.undrawnInside;
                what = "left undrawn";
            } else if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]) || !std::isfinite(p[3])) {
                ++report.nonFinite;
                what = "non-finite";
            } else {
                bool range = true;
                for (int c = 0; c < 4; ++c) range = range && p[c] >= 0.0f && p[c] <= 1.0f;
                if (!range) {
                    ++report.outOfRange;
                    what = "outside 0..1";
                } else if (p[0] > p[3] + kPremultipliedTolerance || p[1] > p[3] + kPremultipliedTolerance ||
                           p[2] > p[3] + kPremultipliedTolerance) {
                    ++report.notPremultiplied;
                    what = "colour above alpha";
                }
            }
            if (!what) continue;
            ++report.badPixels;
            if (!report.hasExample) {
                report.hasExample = true;
                report.exampleX = x;
                report.exampleY = y;
                for (int c = 0; c < 4; ++c) report.example[c] = p[c];
                report.exampleWhat = what;
            }
        }
    }
    // A viewport with zero width or height is never blank.
    report.blank = viewport.width && viewport.height &&
                   transparent == std::uint64_t(viewport.width) * viewport.height;
    return report;
}

// Lists the non-zero counts in a fixed order, separated by commas, then the first bad pixel in
// target and viewport coordinates. The viewport ones are negative for a pixel left of or below the
// viewport, hence the signed ints.
std::string PixelReport::describe(const PixelRect& viewport) const {
    std::string text;
    auto add = [&](std::uint64_t count, const char* what) {
        if (!count) return;
        if (!text.empty()) text += ", ";
        text += std::to_string(count) + " " + what;
    };
    add(nonFinite, "non-finite");
    add(outOfRange, "outside 0..1");
    add(notPremultiplied, "colour above alpha");
    add(drawnOutside, "drawn outside the viewport");
    add(undrawnInside, "left undrawn inside the viewport");
    if (hasExample) {
        char buffer[200];
        std::snprintf(buffer, sizeof buffer, "; first at %u,%u (viewport pixel %d,%d): %.6g,%.6g,%.6g,%.6g (%s)",
                      exampleX, exampleY, int(exampleX) - int(viewport.x), int(exampleY) - int(viewport.y),
                      double(example[0]), double(example[1]), double(example[2]), double(example[3]),
                      exampleWhat.c_str());
        text += buffer;
    }
    return text;
}

}  // namespace orin::soak
