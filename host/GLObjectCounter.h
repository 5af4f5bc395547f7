// Counts live GL objects by probing names 1..maxName with the glIs*
// functions, so a test can compare the census before a plugin instance is
// made and after it is gone:
//
//   auto before = GLObjectCensus::take();
//   { auto instance = host->instantiate(64, 64); ... }
//   EXPECT_THAT(describeLeaks(before, GLObjectCensus::take()), IsEmpty());
//
// Objects that were generated but never bound are invisible to glIs* (GL
// creates them on first bind), which is also when they cost memory.
#pragma once

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

namespace orin::host {

enum class GLObjectKind {
    Texture,
    Framebuffer,
    Renderbuffer,
    Buffer,
    VertexArray,
    Program,
    Shader,
    Query,
    Sampler,
};
constexpr std::size_t kGLObjectKindCount = 9;
const char* glObjectKindName(GLObjectKind kind);

struct GLObjectCensus {
    // Live names of each kind, ascending, indexed by GLObjectKind.
    std::array<std::vector<GLuint>, kGLObjectKindCount> names;

    static GLObjectCensus take(GLuint maxName = 4096);
    std::size_t count(GLObjectKind kind) const { return names[std::size_t(kind)].size(); }
    std::size_t total() const;
    std::string describe() const;  // "textures 3, framebuffers 1, ..."
};

// One line per kind with names alive in `after` but not in `before`:
// "textures: 2 new (names 7, 8)".
std::vector<std::string> describeLeaks(const GLObjectCensus& before, const GLObjectCensus& after);

}  // namespace orin::host
