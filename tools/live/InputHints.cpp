/*
 * Detects footage without alpha and builds the hint shown for it. opaqueInputHint checks the Mask
 * Source option first, so the full texel scan in isOpaque runs only while that option is at its
 * first label.
 */
#include "tools/live/InputHints.h"

#include <cmath>

namespace orin::live {
namespace {

// Where the looks are: the source tree's folder, installed beside the guide.
const std::string kLooksFolder = "looks/ (/usr/share/doc/orin-petalfall/looks/ when installed)";

}  // namespace

bool isOpaque(const host::TexelBlock& picture) {
    if (picture.width == 0 || picture.height == 0) return false;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // Rows lie hardwareWidth texels apart, 4 bytes each with alpha last; columns past width
        // are padding and are not read.
        const std::uint8_t* row = picture.texels.data() + std::size_t(y) * picture.hardwareWidth * 4;
        for (std::uint32_t x = 0; x < picture.width; ++x)
            if (row[std::size_t(x) * 4 + 3] != 255) return false;
    }
    return true;
}

std::optional<std::string> opaqueInputHint(const host::TexelBlock& picture, const host::ParameterTable& table,
                                           const std::vector<float>& values) {
    const host::ParameterInfo* mask = table.tryFind("Mask_Source");
    // The value is rounded, so 0.4 counts as the first label; a missing or non-option parameter,
    // or an index past values, gives no hint.
    if (!mask || !mask->isOption() || mask->index >= values.size() || std::lround(values[mask->index]) != 0)
        return std::nullopt;
    if (!isOpaque(picture)) return std::nullopt;
    const std::string label = host::ParameterTable::formatValue(*mask, values[mask->index]);
    return "this input has no alpha, and Mask Source is " + label +
           ": the whole picture counts as the performer. Drop a look for opaque footage on the window: "
           "spotlit-dancer.txt (a figure lit on a dark stage) or club-camera.txt (people moving), in " + kLooksFolder +
           ", or set Mask Source to Luma Key";
}

}  // namespace orin::live
