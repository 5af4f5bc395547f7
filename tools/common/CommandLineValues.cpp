/*
 * Parses command-line numbers by hand, decimal digits only, and builds frame sizes, the picture
 * memory limit and --param assignments on top of that. The number and size parsers answer false
 * and leave their outputs untouched; the limit and assignment parsers throw UsageError.
 */
#include "tools/common/CommandLineValues.h"

#include "tools/common/ParameterAssignment.h"
#include "tools/common/ToolError.h"

namespace orin::tools {

bool parseWholeNumber(const std::string& text, std::uint32_t limit, std::uint32_t& out) {
    // Ten digits keep the value below 10^10, which cannot overflow uint64 before the limit test;
    // leading zeros count, so an 11-digit "00000000001" is refused.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + std::uint64_t(c - '0');
    }
    if (value > limit) return false;
    out = std::uint32_t(value);
    return true;
}

bool parseFrameSize(const std::string& text, std::uint32_t& width, std::uint32_t& height) {
    const std::size_t x = text.find_first_of("xX");
    std::uint32_t w = 0, h = 0;
    // Splits at the first x: "1920x1080" gives 1920 and 1080; "x1080" fails on the empty width and
    // "0x5" on its zero width.
    if (x == std::string::npos || !parseWholeNumber(text.substr(0, x), kMaxFrameSide, w) ||
        !parseWholeNumber(text.substr(x + 1), kMaxFrameSide, h) || w == 0 || h == 0)
        return false;
    width = w;
    height = h;
    return true;
}

void parsePictureLimit(const std::string& text, std::uint64_t& bytes) {
    std::uint32_t mebibytes = 0;
    if (!parseWholeNumber(text, kMaxPictureMiB, mebibytes) || mebibytes == 0)
        throw UsageError("--max-picture-mb needs a whole number of MiB from 1 to " + std::to_string(kMaxPictureMiB) +
                         ", got '" + text + "'");
    // Shifting by 20 multiplies by one MiB: 1024 becomes 1073741824 bytes.
    bytes = std::uint64_t(mebibytes) << 20;
}

ParameterAssignment parseParameterAssignment(const std::string& text) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) throw UsageError("--param needs Name=value, got '" + text + "'");
    // Split at the first '=' and not trimmed, so "A=b=c" gives name "A" and value "b=c".
    ParameterAssignment assignment{text.substr(0, equals), text.substr(equals + 1)};
    if (assignment.name.empty()) throw UsageError("--param '" + text + "' has no parameter name before '='");
    if (assignment.value.empty()) throw UsageError("--param '" + text + "' has no value after '='");
    return assignment;
}

}  // namespace orin::tools
