/*
 * Reads and writes look files: "Name = value" lines that set plugin parameters, with '#' comments
 * and blank lines. parseLook checks each line against the parameter table and turns it into index
 * and value pairs, throwing LookError at the first bad line with its source and line number.
 * lookValues lays those pairs over the table's defaults, and formatLook writes a whole table back
 * in the same syntax, with what each value may be as a trailing comment. formatLook writes display
 * names where there are any, which parseLook also accepts.
 */
#include "tools/common/LookFile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "host/HostError.h"

namespace orin::tools {
namespace {

std::string trimmed(const std::string& text) {
    const auto space = [](unsigned char c) { return std::isspace(c) != 0; };
    const auto first = std::find_if_not(text.begin(), text.end(), space);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), space).base();
    // An all-blank text leaves first at the end and last at the start, so the test fails and an
    // empty string comes back.
    return first < last ? std::string(first, last) : std::string();
}

// The line without a comment: '#' at its start (after blanks) or after a
// blank. A '#' inside a word is kept (no label has one, but a file name
// might some day).
std::string withoutComment(const std::string& line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '#') continue;
        // "x = 1 # note" is cut before " #", while "a#b" is kept whole.
        if (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1]))) return line.substr(0, i);
    }
    return line;
}

// A parameter by its display name or registered name, exactly as written.
const host::ParameterInfo* parameterNamed(const host::ParameterTable& table, const std::string& name) {
    // The first match in table order wins, so a display name equal to a later parameter's
    // registered name finds the earlier parameter.
    for (const host::ParameterInfo& parameter : table.all())
        if (parameter.displayName == name || parameter.name == name) return &parameter;
    return nullptr;
}

const std::string& shownName(const host::ParameterInfo& parameter) {
    return parameter.displayName.empty() ? parameter.name : parameter.displayName;
}

// "0 to 1", "Ember, Gold, Ice", "true or false": what a value may be.
std::string accepted(const host::ParameterInfo& parameter) {
    if (parameter.isOption()) {
        std::string labels;
        for (const std::string& label : parameter.elementLabels) labels += (labels.empty() ? "" : ", ") + label;
        return labels;
    }
    if (parameter.isBoolean()) return "true or false";
    return host::ParameterTable::formatValue(parameter, parameter.minValue) + " to " +
           host::ParameterTable::formatValue(parameter, parameter.maxValue);
}

}  // namespace

Look parseLook(const std::string& text, const host::ParameterTable& table, const std::string& source) {
    Look look;
    // Line numbers start at 1, which lets 0 mean that no line has set the parameter.
    std::vector<std::size_t> namedOn(table.size(), 0);  // the line that set each parameter, 0: none yet
    std::istringstream in(text);
    std::size_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // fail always throws, so the checks after it need no else.
        const auto fail = [&](const std::string& message) {
            throw LookError(source + ":" + std::to_string(number) + ": " + message);
        };
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);  // a UTF-8 byte order mark
        const std::string content = trimmed(withoutComment(line));
        if (content.empty()) continue;
        const std::size_t equals = content.find('=');
        if (equals == std::string::npos) fail("expected 'Name = value', got '" + content + "'");
        const std::string name = trimmed(content.substr(0, equals));
        const std::string value = trimmed(content.substr(equals + 1));
        if (name.empty()) fail("no parameter name before '='");
        const host::ParameterInfo* parameter = parameterNamed(table, name);
        if (!parameter) fail("unknown parameter '" + name + "' (orin-render --list-params lists them)");
        if (parameter->isText()) fail("parameter '" + name + "' is a text, which a look cannot set");
        // Kept by index, so a parameter set once by display name and again by registered name is
        // caught.
        if (namedOn[parameter->index])
            fail("parameter '" + name + "' is already set on line " + std::to_string(namedOn[parameter->index]));
        if (value.empty()) fail("no value for '" + name + "' (it takes " + accepted(*parameter) + ")");
        float parsed = 0;
        try {
            parsed = host::ParameterTable::parseValue(*parameter, value);
        } catch (const host::ParameterError& error) {
            fail(error.what());
        }
        // Recorded only after the value parses, so a bad value never marks its parameter as set.
        namedOn[parameter->index] = number;
        look.push_back({parameter->index, parsed});
    }
    return look;
}

Look readLookFile(const std::string& path, const host::ParameterTable& table) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw LookError(path + ": cannot open the look file");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw LookError(path + ": cannot read the look file");
    return parseLook(text.str(), table, path);
}

std::vector<float> lookValues(const Look& look, const host::ParameterTable& table) {
    std::vector<float> values;
    for (const host::ParameterInfo& parameter : table.all()) values.push_back(parameter.defaultValue);
    for (const LookValue& set : look)
        if (set.index < values.size()) values[set.index] = set.value;
    return values;
}

std::string formatLook(const host::ParameterTable& table, const std::vector<float>& values,
                       const std::vector<std::string>& heading) {
    std::string text;
    // An empty heading line is written as a bare "#".
    for (const std::string& line : heading) text += line.empty() ? "#\n" : "# " + line + "\n";
    if (!heading.empty()) text += "\n";
    std::size_t width = 0;
    std::vector<std::string> settings(table.size());
    for (const host::ParameterInfo& parameter : table.all()) {
        // Text parameters keep an empty setting and are skipped in the second pass.
        if (parameter.isText() || parameter.index >= values.size()) continue;
        settings[parameter.index] = shownName(parameter) + " = " +
                                    host::ParameterTable::formatValue(parameter, values[parameter.index]);
        width = std::max(width, settings[parameter.index].size());
    }
    for (const host::ParameterInfo& parameter : table.all()) {
        const std::string& setting = settings[parameter.index];
        if (setting.empty()) continue;
        // Padded to the longest setting plus two: with "Size = 0.5" (10 characters) the longest,
        // "Mix = 1" gets 5 spaces before its '#'.
        text += setting + std::string(width + 2 - setting.size(), ' ') + "# " + accepted(parameter) + "\n";
    }
    return text;
}

bool isLookFileName(const std::string& path) {
    const std::size_t dot = path.find_last_of("./");
    // The last '.' or '/' decides, so a dot in a folder name does not count: "dir.v2/file" is
    // refused and "my.LOOK" is accepted.
    if (dot == std::string::npos || path[dot] != '.') return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == "look" || extension == "txt";
}

}  // namespace orin::tools
