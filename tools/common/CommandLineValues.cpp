#include "tools/common/CommandLineValues.h"

namespace orin::tools {

bool parseWholeNumber(const std::string& text, std::uint32_t limit, std::uint32_t& out) {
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
    if (x == std::string::npos || !parseWholeNumber(text.substr(0, x), kMaxFrameSide, w) ||
        !parseWholeNumber(text.substr(x + 1), kMaxFrameSide, h) || w == 0 || h == 0)
        return false;
    width = w;
    height = h;
    return true;
}

}  // namespace orin::tools
