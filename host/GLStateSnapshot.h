// The GL state a plugin call must leave as it found it, captured as a list of
// named values so two snapshots can be compared and differences printed.
//
//   auto before = GLStateSnapshot::capture();
//   ... plugin call ...
//   auto issues = describeChanges(before, GLStateSnapshot::capture());
//   EXPECT_THAT(issues, IsEmpty());
//
// Capturing walks every texture unit (glActiveTexture) and restores the
// active unit afterwards. Needs a current context.
#pragma once

#include <GL/glew.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orin::host {

struct GLStateEntry {
    // Float components are kept as their bit patterns, so that any change,
    // however small, compares unequal.
    enum class Format { Integer, Enum, Boolean, Pointer, Float };
    std::string name;                 // e.g. "GL_TEXTURE_BINDING_2D (unit 3)"
    std::vector<std::int64_t> value;  // one or more components
    Format format = Format::Integer;

    // "GL_FUNC_ADD", "0,0,320,180", "true", "0.25,0.5,0.75,1" (floats in
    // the shortest form that reads back as the same value)
    std::string valueText() const;
};

class GLStateSnapshot {
public:
    static GLStateSnapshot capture();

    const std::vector<GLStateEntry>& entries() const { return entries_; }
    // The entry by name, or nullptr.
    const GLStateEntry* find(const std::string& name) const;

private:
    std::vector<GLStateEntry> entries_;
};

// One line per entry whose value differs: "GL_CURRENT_PROGRAM: 0 -> 5".
std::vector<std::string> describeChanges(const GLStateSnapshot& before, const GLStateSnapshot& after);

// One line per entry that is not in the resting state a host keeps between
// plugin calls: program 0, texture unit 0 active, no texture or sampler on
// any unit, no vertex array or buffer bound, blend off with ADD and ONE/ZERO,
// depth/stencil/scissor test and culling off, colour mask all on, default
// pixel-store alignment. Framebuffer, viewport, scissor box, clear colour,
// depth function and depth write mask are the host's choice: a plugin must
// put them back (describeChanges), but any value may be resting.
std::vector<std::string> describeRestingStateViolations(const GLStateSnapshot& snapshot);

}  // namespace orin::host
