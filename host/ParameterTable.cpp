/*
 * Turns the parameter names and values a person types into the plugin's parameters and float
 * values, and back into text. tryFind resolves a name by exact name, then display name, then a
 * loose key; parseValue reads text by parameter type and hands numbers to validateValue.
 * formatValue and describe give the readable forms. Every rejection is a ParameterError whose
 * message lists the valid choices.
 */
#include "host/ParameterTable.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "ffgl/FFGLTypes.h"
#include "host/HostError.h"

namespace orin::host {
namespace {

// Lower case with ' ', '-' and '_' folded to '_'.
std::string looseKey(const std::string& text) {
    // Example: "Blur Amount", "blur-amount" and "BLUR_AMOUNT" all give "blur_amount".
    std::string key;
    for (char c : text) {
        if (c == ' ' || c == '-' || c == '_')
            key += '_';
        else
            key += char(std::tolower(static_cast<unsigned char>(c)));
    }
    return key;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The whole text as a finite number, or false.
bool parseNumber(const std::string& text, float& value) {
    // strtof would skip leading white space, so it is rejected here to make the whole text the
    // number.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return false;
    errno = 0;
    char* end = nullptr;
    const float parsed = std::strtof(text.c_str(), &end);
    // The end pointer must reach the end, so "1.5x" fails; ERANGE catches overflow, and isfinite
    // rejects "inf" and "nan", which strtof accepts.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

std::string formatNumber(float value) {
    // Default stream precision gives six significant digits, enough for messages.
    std::ostringstream out;
    out << value;
    return out.str();
}

// The fewest significant digits that read back as the same float.
std::string shortestNumber(float value) {
    char text[32];
    // Nine significant digits always read back as the same float, so the loop ends by then.
    // Example: 0.25 prints as "0.2" at one digit, which reads back differently, and as "0.25" at
    // two.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, double(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
}

std::string labelList(const ParameterInfo& parameter) {
    std::string list;
    for (std::size_t i = 0; i < parameter.elementLabels.size(); ++i)
        list += (i ? ", " : "") + parameter.elementLabels[i];
    return list;
}

}  // namespace

bool ParameterInfo::isOption() const { return type == ffgl::FF_TYPE_OPTION; }
// Events take the same switch values as booleans.
bool ParameterInfo::isBoolean() const { return type == ffgl::FF_TYPE_BOOLEAN || type == ffgl::FF_TYPE_EVENT; }
bool ParameterInfo::isText() const { return type == ffgl::FF_TYPE_TEXT; }

std::string parameterTypeName(std::uint32_t type) {
    switch (type) {
        case 0: return "BOOLEAN";
        case 1: return "EVENT";
        case 2: return "RED";
        case 3: return "GREEN";
        case 4: return "BLUE";
        case 5: return "XPOS";
        case 6: return "YPOS";
        case 10: return "STANDARD";
        case 11: return "OPTION";
        case 12: return "BUFFER";
        case 13: return "INTEGER";
        case 14: return "FILE";
        case 100: return "TEXT";
        case 200: return "HUE";
        case 201: return "SATURATION";
        case 202: return "BRIGHTNESS";
        case 203: return "ALPHA";
        // Codes not listed print as "type " and the number.
        default: return "type " + std::to_string(type);
    }
}

// The first exact name match wins, then the first exact display name match; only after both fail
// is the loose key tried.
const ParameterInfo* ParameterTable::tryFind(const std::string& name) const {
    for (const auto& p : parameters_)
        if (p.name == name) return &p;
    for (const auto& p : parameters_)
        if (!p.displayName.empty() && p.displayName == name) return &p;
    const ParameterInfo* match = nullptr;
    const std::string key = looseKey(name);
    for (const auto& p : parameters_) {
        if (looseKey(p.name) == key || (!p.displayName.empty() && looseKey(p.displayName) == key)) {
            // Two parameters sharing a loose key make the name ambiguous, so it resolves to
            // nothing rather than to either.
            if (match && match != &p) return nullptr;  // ambiguous
            match = &p;
        }
    }
    return match;
}

const ParameterInfo& ParameterTable::find(const std::string& name) const {
    if (const ParameterInfo* p = tryFind(name)) return *p;
    throw ParameterError("unknown parameter '" + name + "'; the plugin has: " + knownNames());
}

std::string ParameterTable::knownNames() const {
    std::string names;
    // Only internal names are listed, not display names.
    for (const auto& p : parameters_) names += (names.empty() ? "" : ", ") + p.name;
    return names.empty() ? "(no parameters)" : names;
}

float ParameterTable::parseValue(const ParameterInfo& parameter, const std::string& text) {
    if (parameter.isOption()) {
        // An exact label wins before a case-insensitive one, so labels that differ only in case
        // stay reachable.
        for (std::size_t i = 0; i < parameter.elementLabels.size(); ++i)
            if (parameter.elementLabels[i] == text) return float(i);
        for (std::size_t i = 0; i < parameter.elementLabels.size(); ++i)
            if (equalsIgnoringCase(parameter.elementLabels[i], text)) return float(i);
        float index = 0;
        // A numeric index is accepted only after validateValue confirms it is a whole, existing
        // index.
        if (parseNumber(text, index)) {
            validateValue(parameter, index);
            return index;
        }
        throw ParameterError("parameter " + parameter.name + ": unknown option '" + text +
                        "'; choose one of: " + labelList(parameter) + " (or an index 0.." +
                        std::to_string(parameter.elementLabels.empty() ? 0 : parameter.elementLabels.size() - 1) +
                        ")");
    }
    if (parameter.isBoolean()) {
        // The words are compared ignoring case, so "ON" gives 1; "1.0" is not one of them and is
        // rejected.
        static const char* const trueWords[] = {"true", "on", "yes", "1"};
        static const char* const falseWords[] = {"false", "off", "no", "0"};
        for (const char* word : trueWords)
            if (equalsIgnoringCase(text, word)) return 1.0f;
        for (const char* word : falseWords)
            if (equalsIgnoringCase(text, word)) return 0.0f;
        throw ParameterError("parameter " + parameter.name + ": '" + text +
                             "' is not a switch value; use on/off, true/false or 1/0");
    }
    if (parameter.isText())
        throw ParameterError("parameter " + parameter.name + ": text parameters cannot be set by this host");
    float value = 0;
    if (!parseNumber(text, value))
        throw ParameterError("parameter " + parameter.name + ": '" + text + "' is not a number");
    validateValue(parameter, value);
    return value;
}

std::string ParameterTable::formatValue(const ParameterInfo& parameter, float value) {
    if (parameter.isOption()) {
        // The value is rounded to the nearest index: 1.6 selects the label at index 2, and an
        // index without a label prints as its number.
        const long index = std::lround(value);
        if (index >= 0 && std::size_t(index) < parameter.elementLabels.size())
            return parameter.elementLabels[std::size_t(index)];
        return std::to_string(index);
    }
    // Values at 0.5 and above count as on.
    if (parameter.isBoolean()) return value >= 0.5f ? "true" : "false";
    return shortestNumber(value);
}

void ParameterTable::validateValue(const ParameterInfo& parameter, float value) {
    if (!std::isfinite(value)) throw ParameterError("parameter " + parameter.name + ": value is not a finite number");
    if (parameter.isOption()) {
        const std::size_t count = parameter.elementLabels.size();
        // With three labels, 0, 1 and 2 pass; 3, -1 and 1.5 fail. An option with no labels rejects
        // every index.
        if (value != std::floor(value) || value < 0 || value >= float(count))
            throw ParameterError("parameter " + parameter.name + ": option index " + formatNumber(value) +
                            " does not exist; choose one of: " + labelList(parameter) + " (index 0.." +
                            std::to_string(count ? count - 1 : 0) + ")");
        return;
    }
    // Both range ends are inclusive.
    if (value < parameter.minValue || value > parameter.maxValue)
        throw ParameterError("parameter " + parameter.name + ": " + formatNumber(value) + " is outside its range [" +
                        formatNumber(parameter.minValue) + ", " + formatNumber(parameter.maxValue) + "]");
}

std::string ParameterTable::describe(const ParameterInfo& parameter) {
    std::string text = parameter.name;
    if (!parameter.displayName.empty() && parameter.displayName != parameter.name)
        text += " \"" + parameter.displayName + "\"";
    text += " (" + parameterTypeName(parameter.type);
    if (parameter.isOption()) {
        std::string labels;
        for (std::size_t i = 0; i < parameter.elementLabels.size(); ++i)
            labels += (i ? "|" : "") + parameter.elementLabels[i];
        // The default is truncated to an index and shown as its label when one exists, otherwise
        // as the number.
        const std::size_t d = std::size_t(parameter.defaultValue);
        text += ": " + labels + ", default " +
                (d < parameter.elementLabels.size() ? parameter.elementLabels[d] : formatNumber(parameter.defaultValue));
    } else {
        // Example: blur "Blur Amount" (STANDARD [0, 1], default 0.5, group Look).
        text += " [" + formatNumber(parameter.minValue) + ", " + formatNumber(parameter.maxValue) + "], default " +
                formatNumber(parameter.defaultValue);
    }
    if (!parameter.group.empty()) text += ", group " + parameter.group;
    if (!parameter.visible) text += ", hidden";
    return text + ")";
}

}  // namespace orin::host
