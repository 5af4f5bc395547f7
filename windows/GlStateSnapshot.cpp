/*
 * Records a fixed list of GL context values as name/value pairs in values_, always in the same
 * order. The list covers integer bindings, blend and pixel-storage settings, the viewport,
 * capability switches, write masks and the texture and sampler bindings of 16 units, 198 entries
 * in all. differencesFrom pairs two snapshots by position rather than by looking up names. For
 * that to work, both must come from capture(), which adds the entries in one fixed sequence.
 */
#include "GlStateSnapshot.h"

#include <GL/glew.h>

namespace orin::winhost {
namespace {

// Pairs a printable label with the enum passed to the GL query.
struct NamedEnum {
    const char* name;
    GLenum pname;
};

// Single integer values a host relies on between its own draws.
constexpr NamedEnum kIntegerState[] = {
    {"GL_DRAW_FRAMEBUFFER_BINDING", GL_DRAW_FRAMEBUFFER_BINDING},
    {"GL_READ_FRAMEBUFFER_BINDING", GL_READ_FRAMEBUFFER_BINDING},
    {"GL_RENDERBUFFER_BINDING", GL_RENDERBUFFER_BINDING},
    {"GL_DRAW_BUFFER0", GL_DRAW_BUFFER0},
    {"GL_READ_BUFFER", GL_READ_BUFFER},
    {"GL_CURRENT_PROGRAM", GL_CURRENT_PROGRAM},
    {"GL_ACTIVE_TEXTURE", GL_ACTIVE_TEXTURE},
    {"GL_VERTEX_ARRAY_BINDING", GL_VERTEX_ARRAY_BINDING},
    {"GL_ARRAY_BUFFER_BINDING", GL_ARRAY_BUFFER_BINDING},
    {"GL_ELEMENT_ARRAY_BUFFER_BINDING", GL_ELEMENT_ARRAY_BUFFER_BINDING},
    {"GL_UNIFORM_BUFFER_BINDING", GL_UNIFORM_BUFFER_BINDING},
    {"GL_PIXEL_PACK_BUFFER_BINDING", GL_PIXEL_PACK_BUFFER_BINDING},
    {"GL_PIXEL_UNPACK_BUFFER_BINDING", GL_PIXEL_UNPACK_BUFFER_BINDING},
    {"GL_TRANSFORM_FEEDBACK_BUFFER_BINDING", GL_TRANSFORM_FEEDBACK_BUFFER_BINDING},
    {"GL_BLEND_EQUATION_RGB", GL_BLEND_EQUATION_RGB},
    {"GL_BLEND_EQUATION_ALPHA", GL_BLEND_EQUATION_ALPHA},
    {"GL_BLEND_SRC_RGB", GL_BLEND_SRC_RGB},
    {"GL_BLEND_DST_RGB", GL_BLEND_DST_RGB},
    {"GL_BLEND_SRC_ALPHA", GL_BLEND_SRC_ALPHA},
    {"GL_BLEND_DST_ALPHA", GL_BLEND_DST_ALPHA},
    {"GL_PACK_ALIGNMENT", GL_PACK_ALIGNMENT},
    {"GL_UNPACK_ALIGNMENT", GL_UNPACK_ALIGNMENT},
    {"GL_UNPACK_ROW_LENGTH", GL_UNPACK_ROW_LENGTH},
};

constexpr NamedEnum kCapabilities[] = {
    {"GL_BLEND", GL_BLEND},
    {"GL_DEPTH_TEST", GL_DEPTH_TEST},
    {"GL_CULL_FACE", GL_CULL_FACE},
    {"GL_SCISSOR_TEST", GL_SCISSOR_TEST},
    {"GL_STENCIL_TEST", GL_STENCIL_TEST},
    {"GL_FRAMEBUFFER_SRGB", GL_FRAMEBUFFER_SRGB},
};

// Texture targets a plugin may bind on a unit, each checked on every unit.
constexpr NamedEnum kTextureBindings[] = {
    {"GL_TEXTURE_BINDING_1D", GL_TEXTURE_BINDING_1D},
    {"GL_TEXTURE_BINDING_2D", GL_TEXTURE_BINDING_2D},
    {"GL_TEXTURE_BINDING_3D", GL_TEXTURE_BINDING_3D},
    {"GL_TEXTURE_BINDING_1D_ARRAY", GL_TEXTURE_BINDING_1D_ARRAY},
    {"GL_TEXTURE_BINDING_2D_ARRAY", GL_TEXTURE_BINDING_2D_ARRAY},
    {"GL_TEXTURE_BINDING_RECTANGLE", GL_TEXTURE_BINDING_RECTANGLE},
    {"GL_TEXTURE_BINDING_CUBE_MAP", GL_TEXTURE_BINDING_CUBE_MAP},
    {"GL_TEXTURE_BINDING_BUFFER", GL_TEXTURE_BINDING_BUFFER},
    {"GL_TEXTURE_BINDING_2D_MULTISAMPLE", GL_TEXTURE_BINDING_2D_MULTISAMPLE},
    {"GL_SAMPLER_BINDING", GL_SAMPLER_BINDING},
};
// Each capture reads the bindings of 16 units × 10 targets = 160 entries.
constexpr GLint kCheckedTextureUnits = 16;

}  // namespace

// The order of add calls sets each value's position, and differencesFrom relies on that position.
void GlStateSnapshot::add(std::string name, long long value) { values_.emplace_back(std::move(name), value); }

GlStateSnapshot GlStateSnapshot::capture() {
    GlStateSnapshot snapshot;
    for (const NamedEnum& entry : kIntegerState) {
        GLint value = 0;
        glGetIntegerv(entry.pname, &value);
        snapshot.add(entry.name, value);
    }
    // The four viewport integers become four entries named GL_VIEWPORT[0] to GL_VIEWPORT[3].
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i) snapshot.add("GL_VIEWPORT[" + std::to_string(i) + "]", viewport[i]);

    // glIsEnabled returns a GLboolean, so each capability is stored as 0 or 1.
    for (const NamedEnum& entry : kCapabilities) snapshot.add(entry.name, glIsEnabled(entry.pname));
    GLboolean colorMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    for (int i = 0; i < 4; ++i) snapshot.add("GL_COLOR_WRITEMASK[" + std::to_string(i) + "]", colorMask[i]);
    GLboolean depthMask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    snapshot.add("GL_DEPTH_WRITEMASK", depthMask);

    // The unit is saved because the loop below switches units. Without the restore, capture would
    // leave unit 15 active, and the next comparison would report a change the plugin never made.
    GLint activeTexture = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    for (GLint unit = 0; unit < kCheckedTextureUnits; ++unit) {
        // Texture and sampler bindings belong to the active unit, so each unit must be made active
        // before it is read.
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        for (const NamedEnum& entry : kTextureBindings) {
            GLint texture = 0;
            glGetIntegerv(entry.pname, &texture);
            // This yields names such as "unit 3 GL_TEXTURE_BINDING_2D".
            snapshot.add("unit " + std::to_string(unit) + " " + entry.name, texture);
        }
    }
    glActiveTexture(static_cast<GLenum>(activeTexture));
    return snapshot;
}

std::vector<std::string> GlStateSnapshot::differencesFrom(const GlStateSnapshot& before) const {
    std::vector<std::string> lines;
    // Both snapshots come from capture(), so the same names are in the same order.
    for (size_t i = 0; i < values_.size() && i < before.values_.size(); ++i) {
        if (values_[i].second == before.values_[i].second) continue;
        // For example, enabling blending gives "GL_BLEND: 0 -> 1".
        lines.push_back(values_[i].first + ": " + std::to_string(before.values_[i].second) + " -> " +
                        std::to_string(values_[i].second));
    }
    return lines;
}

}  // namespace orin::winhost
