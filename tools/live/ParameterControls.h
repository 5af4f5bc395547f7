// What orin-live's keys do to the plugin's parameters, and the P line, as
// arithmetic and text over the host's parameter table (no window, no GL).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/ParameterTable.h"

namespace orin::live {

// Steps of a range parameter's range a key press moves it by.
constexpr int kStepsPerRange = 20;

// The value after one Left (direction -1) or Right (+1) press: a range
// parameter moves by a twentieth of its range and stops at its ends; an
// option goes to the previous or next label, round from the last to the
// first and back; a boolean turns on with Right and off with Left. A text
// parameter keeps its value.
float steppedValue(const host::ParameterInfo& parameter, float value, int direction);

// The selection after Up (direction -1) or Down (+1) among `count`
// parameters, round from the last to the first and back.
std::size_t movedSelection(std::size_t selected, std::size_t count, int direction);

// Whether the value is the parameter's default, within a millionth of the
// range (steps that go there and back may round).
bool isDefaultValue(const host::ParameterInfo& parameter, float value);

// What the window shows besides the parameters, as orin-render takes it.
struct RenderedScene {
    std::string input;     // --input as given to the window; empty: the built-in performer
    bool lumaDemo = false;  // the performer's opaque kind (--demo luma)
    std::uint32_t width = 0, height = 0;
    std::string out;  // the output to suggest
};

// The orin-render command that renders what the window shows: its input,
// its size, the suggested output and a --param Name=value for every
// parameter whose value (values[index]) differs from its default, in the
// table's order; a word a shell would split or expand is quoted.
std::string renderCommandLine(const host::ParameterTable& table, const std::vector<float>& values,
                              const RenderedScene& scene);

}  // namespace orin::live
