/*
 * Records a fixed list of GL state values into named entries and compares snapshots. A Recorder
 * appends each query's result as a GLStateEntry holding a vector of 64-bit integers and a format.
 * Floats are stored by their bit pattern and the debug callback by its address, so every entry
 * compares with plain vector equality. describeChanges reports entries whose values differ between
 * two snapshots. describeRestingStateViolations checks one snapshot against expected resting
 * values, per draw buffer and per texture unit.
 */
#include "host/GLStateSnapshot.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

namespace orin::host {
namespace {

using Format = GLStateEntry::Format;

GLint getInteger(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Names only the blend and comparison enums the snapshot records, plus texture units; any other
// value gets nullptr and valueText falls back to hex.
const char* enumName(std::int64_t value) {
    switch (value) {
        case GL_FUNC_ADD: return "GL_FUNC_ADD";
        case GL_FUNC_SUBTRACT: return "GL_FUNC_SUBTRACT";
        case GL_FUNC_REVERSE_SUBTRACT: return "GL_FUNC_REVERSE_SUBTRACT";
        case GL_MIN: return "GL_MIN";
        case GL_MAX: return "GL_MAX";
        case GL_ZERO: return "GL_ZERO";
        case GL_ONE: return "GL_ONE";
        case GL_SRC_ALPHA: return "GL_SRC_ALPHA";
        case GL_ONE_MINUS_SRC_ALPHA: return "GL_ONE_MINUS_SRC_ALPHA";
        case GL_DST_ALPHA: return "GL_DST_ALPHA";
        case GL_ONE_MINUS_DST_ALPHA: return "GL_ONE_MINUS_DST_ALPHA";
        case GL_SRC_COLOR: return "GL_SRC_COLOR";
        case GL_DST_COLOR: return "GL_DST_COLOR";
        case GL_NEVER: return "GL_NEVER";
        case GL_LESS: return "GL_LESS";
        case GL_EQUAL: return "GL_EQUAL";
        case GL_LEQUAL: return "GL_LEQUAL";
        case GL_GREATER: return "GL_GREATER";
        case GL_NOTEQUAL: return "GL_NOTEQUAL";
        case GL_GEQUAL: return "GL_GEQUAL";
        case GL_ALWAYS: return "GL_ALWAYS";
        default: break;
    }
    // Covers GL_TEXTURE0 through GL_TEXTURE1023. The text lives in a thread_local buffer, so this
    // thread's next unit name overwrites it and the pointer must be used at once, as valueText
    // does.
    if (value >= GL_TEXTURE0 && value < GL_TEXTURE0 + 1024) {
        static thread_local char text[32];
        std::snprintf(text, sizeof text, "GL_TEXTURE%d", int(value - GL_TEXTURE0));
        return text;
    }
    return nullptr;
}

// Keeps the exact bit pattern, so two clear colours compare equal only when bit-identical, and
// negative zero differs from zero.
std::int64_t floatBits(GLfloat value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string floatText(std::int64_t bits) {
    const auto pattern = static_cast<std::uint32_t>(bits);
    float value = 0;
    std::memcpy(&value, &pattern, sizeof value);
    char text[32];
    // to_chars without a format gives the shortest text that reads back to the same float, e.g.
    // 0.5 prints as "0.5".
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Appends to the snapshot's entry list in call order, so capture's call order is the order
// describeChanges reports in.
class Recorder {
public:
    explicit Recorder(std::vector<GLStateEntry>& entries) : entries_(entries) {}

    // integer and enumeration store the same glGetIntegerv result; only the format, and so the
    // printing, differs.
    void integer(const std::string& name, GLenum pname) { add(name, {getInteger(pname)}, Format::Integer); }
    void enumeration(const std::string& name, GLenum pname) { add(name, {getInteger(pname)}, Format::Enum); }
    void enabled(const std::string& name, GLenum capability) {
        add(name, {glIsEnabled(capability) ? 1 : 0}, Format::Boolean);
    }
    void add(const std::string& name, std::vector<std::int64_t> value, Format format) {
        entries_.push_back(GLStateEntry{name, std::move(value), format});
    }

private:
    std::vector<GLStateEntry>& entries_;
};

}  // namespace

// Joins the elements with commas, e.g. a full colour mask prints as "true,true,true,true"; enum
// values that enumName cannot name print in upper-case hex.
std::string GLStateEntry::valueText() const {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (i) text += ",";
        const std::int64_t v = value[i];
        switch (format) {
            case Format::Boolean: text += v ? "true" : "false"; break;
            case Format::Enum: {
                const char* name = enumName(v);
                if (name) {
                    text += name;
                } else {
                    char hex[24];
                    // Casting to unsigned long long keeps a negative value printable, as its
                    // two's-complement pattern.
                    std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(v));
                    text += hex;
                }
                break;
            }
            case Format::Pointer: {
                char hex[24];
                std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(v));
                text += hex;
                break;
            }
            case Format::Integer: text += std::to_string(v); break;
            case Format::Float: text += floatText(v); break;
        }
    }
    return text;
}

GLStateSnapshot GLStateSnapshot::capture() {
    GLStateSnapshot snapshot;
    Recorder r(snapshot.entries_);
    r.integer("GL_DRAW_FRAMEBUFFER_BINDING", GL_DRAW_FRAMEBUFFER_BINDING);
    r.integer("GL_READ_FRAMEBUFFER_BINDING", GL_READ_FRAMEBUFFER_BINDING);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    r.add("GL_VIEWPORT", {viewport[0], viewport[1], viewport[2], viewport[3]}, Format::Integer);
    r.integer("GL_CURRENT_PROGRAM", GL_CURRENT_PROGRAM);
    r.integer("GL_VERTEX_ARRAY_BINDING", GL_VERTEX_ARRAY_BINDING);
    r.integer("GL_ARRAY_BUFFER_BINDING", GL_ARRAY_BUFFER_BINDING);
    r.integer("GL_ELEMENT_ARRAY_BUFFER_BINDING", GL_ELEMENT_ARRAY_BUFFER_BINDING);
    r.integer("GL_UNIFORM_BUFFER_BINDING", GL_UNIFORM_BUFFER_BINDING);
    r.integer("GL_PIXEL_PACK_BUFFER_BINDING", GL_PIXEL_PACK_BUFFER_BINDING);
    r.integer("GL_PIXEL_UNPACK_BUFFER_BINDING", GL_PIXEL_UNPACK_BUFFER_BINDING);
    r.integer("GL_RENDERBUFFER_BINDING", GL_RENDERBUFFER_BINDING);
    r.enabled("GL_BLEND", GL_BLEND);
    r.enumeration("GL_BLEND_EQUATION_RGB", GL_BLEND_EQUATION_RGB);
    r.enumeration("GL_BLEND_EQUATION_ALPHA", GL_BLEND_EQUATION_ALPHA);
    r.enumeration("GL_BLEND_SRC_RGB", GL_BLEND_SRC_RGB);
    r.enumeration("GL_BLEND_DST_RGB", GL_BLEND_DST_RGB);
    r.enumeration("GL_BLEND_SRC_ALPHA", GL_BLEND_SRC_ALPHA);
    r.enumeration("GL_BLEND_DST_ALPHA", GL_BLEND_DST_ALPHA);
    r.enabled("GL_DEPTH_TEST", GL_DEPTH_TEST);
    r.enabled("GL_CULL_FACE", GL_CULL_FACE);
    r.enabled("GL_SCISSOR_TEST", GL_SCISSOR_TEST);
    r.enabled("GL_STENCIL_TEST", GL_STENCIL_TEST);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    r.add("GL_COLOR_WRITEMASK", {mask[0], mask[1], mask[2], mask[3]}, Format::Boolean);
    // Blending and the colour mask are kept per draw buffer; the names above
    // are draw buffer 0's. A plugin that draws into several buffers at once
    // meets the host's settings of the others too.
    const GLint drawBuffers = getInteger(GL_MAX_DRAW_BUFFERS);
    // Starts at buffer 1 since buffer 0 is recorded under the plain names above. With
    // GL_MAX_DRAW_BUFFERS of 8 this adds seven groups of eight entries.
    for (GLint buffer = 1; buffer < drawBuffers; ++buffer) {
        const std::string suffix = " (draw buffer " + std::to_string(buffer) + ")";
        const auto index = static_cast<GLuint>(buffer);
        r.add("GL_BLEND" + suffix, {glIsEnabledi(GL_BLEND, index) ? 1 : 0}, Format::Boolean);
        for (const auto& [name, pname] : {std::pair<const char*, GLenum>{"GL_BLEND_EQUATION_RGB", GL_BLEND_EQUATION_RGB},
                                          {"GL_BLEND_EQUATION_ALPHA", GL_BLEND_EQUATION_ALPHA},
                                          {"GL_BLEND_SRC_RGB", GL_BLEND_SRC_RGB},
                                          {"GL_BLEND_DST_RGB", GL_BLEND_DST_RGB},
                                          {"GL_BLEND_SRC_ALPHA", GL_BLEND_SRC_ALPHA},
                                          {"GL_BLEND_DST_ALPHA", GL_BLEND_DST_ALPHA}}) {
            GLint value = 0;
            glGetIntegeri_v(pname, index, &value);
            r.add(name + suffix, {value}, Format::Enum);
        }
        // The mask array from above is reused; its four values were already copied into the
        // earlier entry.
        glGetBooleani_v(GL_COLOR_WRITEMASK, index, mask);
        r.add("GL_COLOR_WRITEMASK" + suffix, {mask[0], mask[1], mask[2], mask[3]}, Format::Boolean);
    }
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    r.add("GL_COLOR_CLEAR_VALUE", {floatBits(clear[0]), floatBits(clear[1]), floatBits(clear[2]), floatBits(clear[3])},
          Format::Float);
    GLint scissor[4] = {};
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    r.add("GL_SCISSOR_BOX", {scissor[0], scissor[1], scissor[2], scissor[3]}, Format::Integer);
    r.enumeration("GL_DEPTH_FUNC", GL_DEPTH_FUNC);
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    r.add("GL_DEPTH_WRITEMASK", {depthMask}, Format::Boolean);
    r.integer("GL_UNPACK_ALIGNMENT", GL_UNPACK_ALIGNMENT);
    r.integer("GL_UNPACK_ROW_LENGTH", GL_UNPACK_ROW_LENGTH);
    r.integer("GL_PACK_ALIGNMENT", GL_PACK_ALIGNMENT);
    r.integer("GL_PACK_ROW_LENGTH", GL_PACK_ROW_LENGTH);
    // The host's error log hangs on the debug callback; a plugin must not
    // replace it.
    void* callback = nullptr;
    // The address is stored as an integer, so a swapped callback shows as a changed value.
    glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &callback);
    r.add("GL_DEBUG_CALLBACK_FUNCTION", {static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(callback))},
          Format::Pointer);

    // The active unit is saved because the loop below switches units to read each unit's bindings.
    const GLint activeTexture = getInteger(GL_ACTIVE_TEXTURE);
    r.add("GL_ACTIVE_TEXTURE", {activeTexture}, Format::Enum);
    const GLint units = getInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    // Each unit needs its own glActiveTexture, since GL_TEXTURE_BINDING_2D and GL_SAMPLER_BINDING
    // report the active unit only.
    for (GLint unit = 0; unit < units; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        const std::string suffix = " (unit " + std::to_string(unit) + ")";
        r.integer("GL_TEXTURE_BINDING_2D" + suffix, GL_TEXTURE_BINDING_2D);
        r.integer("GL_SAMPLER_BINDING" + suffix, GL_SAMPLER_BINDING);
    }
    // Restoring the saved unit keeps capture from changing the state it records.
    glActiveTexture(GLenum(activeTexture));
    return snapshot;
}

const GLStateEntry* GLStateSnapshot::find(const std::string& name) const {
    // Linear search returning the first entry of that name; names are unique within one capture.
    for (const auto& entry : entries_)
        if (entry.name == name) return &entry;
    return nullptr;
}

// Walks after's entries and reports each one whose value differs from before's entry of the same
// name. An entry missing from before is skipped, e.g. a unit beyond before's count.
std::vector<std::string> describeChanges(const GLStateSnapshot& before, const GLStateSnapshot& after) {
    std::vector<std::string> lines;
    for (const auto& entry : after.entries()) {
        const GLStateEntry* old = before.find(entry.name);
        // Example line: "GL_BLEND: false -> true". The comparison is on raw values, so formats are
        // not consulted.
        if (old && old->value != entry.value)
            lines.push_back(entry.name + ": " + old->valueText() + " -> " + entry.valueText());
    }
    return lines;
}

std::vector<std::string> describeRestingStateViolations(const GLStateSnapshot& snapshot) {
    struct Expected {
        const char* name;
        std::vector<std::int64_t> value;
    };
    // Expected resting values for the listed names only; viewport, framebuffer bindings, scissor
    // box and clear colour are not checked.
    static const std::vector<Expected> fixed = {
        {"GL_CURRENT_PROGRAM", {0}},
        {"GL_ACTIVE_TEXTURE", {GL_TEXTURE0}},
        {"GL_VERTEX_ARRAY_BINDING", {0}},
        {"GL_ARRAY_BUFFER_BINDING", {0}},
        {"GL_UNIFORM_BUFFER_BINDING", {0}},
        {"GL_PIXEL_PACK_BUFFER_BINDING", {0}},
        {"GL_PIXEL_UNPACK_BUFFER_BINDING", {0}},
        {"GL_BLEND", {0}},
        {"GL_BLEND_EQUATION_RGB", {GL_FUNC_ADD}},
        {"GL_BLEND_EQUATION_ALPHA", {GL_FUNC_ADD}},
        {"GL_BLEND_SRC_RGB", {GL_ONE}},
        {"GL_BLEND_DST_RGB", {GL_ZERO}},
        {"GL_BLEND_SRC_ALPHA", {GL_ONE}},
        {"GL_BLEND_DST_ALPHA", {GL_ZERO}},
        {"GL_DEPTH_TEST", {0}},
        {"GL_CULL_FACE", {0}},
        {"GL_SCISSOR_TEST", {0}},
        {"GL_STENCIL_TEST", {0}},
        {"GL_COLOR_WRITEMASK", {1, 1, 1, 1}},
        {"GL_UNPACK_ALIGNMENT", {4}},
        {"GL_UNPACK_ROW_LENGTH", {0}},
        {"GL_PACK_ALIGNMENT", {4}},
        {"GL_PACK_ROW_LENGTH", {0}},
    };
    std::vector<std::string> lines;
    for (const auto& entry : snapshot.entries()) {
        // Per-draw-buffer entries rest where draw buffer 0's do.
        const std::string name = entry.name.substr(0, entry.name.find(" (draw buffer "));
        for (const auto& expected : fixed) {
            // Only an entry whose name matches and whose value differs produces a line; names
            // absent from the table never do.
            if (name != expected.name || entry.value == expected.value) continue;
            // A copy of the entry carries its format, so the expected value prints the same way as
            // the actual one, e.g. "GL_BLEND_SRC_RGB: GL_SRC_ALPHA (expected GL_ONE)".
            GLStateEntry wanted = entry;
            wanted.value = expected.value;
            lines.push_back(entry.name + ": " + entry.valueText() + " (expected " + wanted.valueText() + ")");
        }
    }
    for (const auto& entry : snapshot.entries()) {
        // rfind with start 0 matches only at position 0, which makes it a prefix test for the
        // per-unit entries.
        const bool perUnit = entry.name.rfind("GL_TEXTURE_BINDING_2D (", 0) == 0 ||
                             entry.name.rfind("GL_SAMPLER_BINDING (", 0) == 0;
        // Every texture unit must have no texture and no sampler bound at rest.
        if (perUnit && entry.value != std::vector<std::int64_t>{0})
            lines.push_back(entry.name + ": " + entry.valueText() + " (expected 0)");
    }
    return lines;
}

}  // namespace orin::host
