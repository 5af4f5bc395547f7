// Looks: the effect's parameter values in a small text file a person can
// read and edit, which orin-live saves and loads and orin-render takes, so
// that what is tuned live renders the same offline. One "Name = value" a
// line, the name as the host shows it ("Mask Source"), options by label,
// switches as true/false, numbers as text that reads back as the same
// float; '#' starts a comment (a whole line, or after a value and a
// space), blank lines are allowed. Parameters a look does not name keep
// their defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/ParameterTable.h"
#include "tools/common/ToolError.h"

namespace orin::tools {

// A look that cannot be used: "FILE:LINE: message", or "FILE: message"
// for the file as a whole (missing, unreadable).
class LookError : public ToolError {
public:
    explicit LookError(const std::string& message) : ToolError(message) {}
};

// One parameter a look sets: its index in the table and the plain value.
struct LookValue {
    std::uint32_t index = 0;
    float value = 0;
};

// What a look file names, in the file's order.
using Look = std::vector<LookValue>;

// Reads look text against the plugin's parameters. A name is a
// parameter's display name or registered name, exactly; a value is what
// host::ParameterTable::parseValue takes (an option's label, any case, or
// its index). `source` names the text in messages. Throws LookError at the
// first line that names no parameter, names one a second time, sets a text
// parameter, has no '=', or gives a value the parameter does not take.
Look parseLook(const std::string& text, const host::ParameterTable& table, const std::string& source);

// The file at `path`, read as parseLook reads text.
Look readLookFile(const std::string& path, const host::ParameterTable& table);

// The values for each parameter of the table: its default, or what the
// look sets; the whole state a look stands for.
std::vector<float> lookValues(const Look& look, const host::ParameterTable& table);

// Look text for every parameter the host can set, `values` by table index,
// after `heading` (comment lines, '#' added). Each line carries the
// parameter's range or labels as a comment, for a person who edits it.
std::string formatLook(const host::ParameterTable& table, const std::vector<float>& values,
                       const std::vector<std::string>& heading);

// Whether a file name reads as a look (".look" or ".txt", any case), as
// orin-live tells a dropped look from a dropped picture or video.
bool isLookFileName(const std::string& path);

}  // namespace orin::tools
