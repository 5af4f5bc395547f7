/*
 * Turns key presses into new parameter values and selections, and the current values into an
 * orin-render command line. Stepping, wrapping and the default check are plain arithmetic on the
 * table's info. The command lists only values that differ from their defaults, with each word
 * quoted for a POSIX shell where needed.
 */
#include "tools/live/ParameterControls.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace orin::live {
namespace {

// Characters a POSIX shell takes literally in an unquoted word.
bool shellSafe(const std::string& word) {
    return !word.empty() && std::all_of(word.begin(), word.end(), [](unsigned char c) {
        return std::isalnum(c) || std::string("_-.,:=/%+@").find(char(c)) != std::string::npos;
    });
}

std::string shellWord(const std::string& word) {
    if (shellSafe(word)) return word;
    std::string quoted = "'";
    // Inside single quotes only the quote itself needs care: it closes the quote, adds an escaped
    // quote and reopens, so it's becomes 'it'\''s'.
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

float steppedValue(const host::ParameterInfo& parameter, float value, int direction) {
    if (direction == 0 || parameter.isText()) return value;
    if (parameter.isBoolean()) return direction > 0 ? 1.0f : 0.0f;
    if (parameter.isOption()) {
        const long count = long(parameter.elementLabels.size());
        if (count == 0) return value;
        const long index = std::lround(value);
        // Adding count before the second modulo keeps the result non-negative: with 3 labels,
        // index 0 and Left gives (-1 % 3 + 3) % 3 = 2, the last label.
        return float(((index + (direction > 0 ? 1 : -1)) % count + count) % count);
    }
    // For a range of 0..1 with 20 steps, each press moves the value by 0.05, and the clamp stops
    // it at either end.
    const float step = (parameter.maxValue - parameter.minValue) / float(kStepsPerRange);
    const float moved = value + (direction > 0 ? step : -step);
    return std::clamp(moved, parameter.minValue, parameter.maxValue);
}

std::size_t movedSelection(std::size_t selected, std::size_t count, int direction) {
    if (count == 0) return 0;
    if (direction > 0) return (selected + 1) % count;
    if (direction < 0) return (selected + count - 1) % count;
    // Direction 0 leaves the selection where it is, clamped to the last position when it lies past
    // the end.
    return std::min(selected, count - 1);
}

bool isDefaultValue(const host::ParameterInfo& parameter, float value) {
    if (parameter.isOption() || parameter.isBoolean()) return std::lround(value) == std::lround(parameter.defaultValue);
    // The tolerance scales with the range and has a floor of 1e-6, so an empty range still
    // compares. For a range of 0..100 the tolerance is 0.0001.
    const float tolerance = 1e-6f * std::max(std::fabs(parameter.maxValue - parameter.minValue), 1e-6f);
    return std::fabs(value - parameter.defaultValue) <= tolerance;
}

std::string renderCommandLine(const host::ParameterTable& table, const std::vector<float>& values,
                              const RenderedScene& scene) {
    std::string line = "orin-render";
    if (!scene.input.empty())
        line += " --input " + shellWord(scene.input);
    else if (scene.lumaDemo)
        line += " --demo luma";
    line += " --size " + std::to_string(scene.width) + "x" + std::to_string(scene.height);
    line += " --out " + shellWord(scene.out);
    for (const host::ParameterInfo& parameter : table.all()) {
        // Text parameters are left out, and so are parameters whose index lies beyond the values
        // given.
        if (parameter.isText() || parameter.index >= values.size()) continue;
        const float value = values[parameter.index];
        if (isDefaultValue(parameter, value)) continue;
        line += " --param " + shellWord(parameter.name + "=" + host::ParameterTable::formatValue(parameter, value));
    }
    return line;
}

}  // namespace orin::live
