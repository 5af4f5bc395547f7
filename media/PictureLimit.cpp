/*
 * Turns byte counts into short text for messages, and builds the reason a reader gives when a
 * picture's declared size (width x height x 4 bytes) is over a limit; an empty reason means the
 * picture fits.
 */
#include "media/PictureLimit.h"

#include <cstdio>

namespace orin::media {

std::string byteSizeText(std::uint64_t bytes) {
    constexpr std::uint64_t kKiB = 1024, kMiB = kKiB * 1024;
    char text[48];
    // Cases are tried in order: whole MiB, then MiB with one decimal, then whole KiB, then plain
    // bytes; 1048577 bytes gives tenths (10485770 + 1048575) / 1048576 = 11, so "1.1 MiB".
    if (bytes >= kMiB && bytes % kMiB == 0)
        std::snprintf(text, sizeof text, "%llu MiB", static_cast<unsigned long long>(bytes / kMiB));
    else if (bytes >= kMiB) {
        // Tenths rounded up, so that a size just over a limit never reads as
        // the limit itself.
        const std::uint64_t tenths = (bytes * 10 + kMiB - 1) / kMiB;
        std::snprintf(text, sizeof text, "%llu.%llu MiB", static_cast<unsigned long long>(tenths / 10),
                      static_cast<unsigned long long>(tenths % 10));
    }
    else if (bytes >= kKiB && bytes % kKiB == 0)
        std::snprintf(text, sizeof text, "%llu KiB", static_cast<unsigned long long>(bytes / kKiB));
    else
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

std::string pictureSizeRefusal(std::uint32_t width, std::uint32_t height, std::uint64_t maxBytes) {
    const std::uint64_t bytes = decodedPictureBytes(width, height);
    // A size equal to the limit fits: 8192x8192 is exactly 256 MiB and passes the default.
    if (bytes <= maxBytes) return {};
    return "it declares " + std::to_string(width) + "x" + std::to_string(height) + " pixels, " + byteSizeText(bytes) +
           " decoded, more than the limit of " + byteSizeText(maxBytes);
}

}  // namespace orin::media
