/*
 * Takes a census of live GL objects by asking each glIs* function about every name from 1 to
 * maxName, storing the hits per kind in ascending order. It then compares two censuses to list the
 * names that appeared between them.
 */
#include "host/GLObjectCounter.h"

#include <algorithm>
#include <iterator>

namespace orin::host {

const char* glObjectKindName(GLObjectKind kind) {
    switch (kind) {
        case GLObjectKind::Texture: return "textures";
        case GLObjectKind::Framebuffer: return "framebuffers";
        case GLObjectKind::Renderbuffer: return "renderbuffers";
        case GLObjectKind::Buffer: return "buffers";
        case GLObjectKind::VertexArray: return "vertex arrays";
        case GLObjectKind::Program: return "programs";
        case GLObjectKind::Shader: return "shaders";
        case GLObjectKind::Query: return "queries";
        case GLObjectKind::Sampler: return "samplers";
    }
    return "?";
}

GLObjectCensus GLObjectCensus::take(GLuint maxName) {
    using IsFunction = GLboolean(GLAPIENTRY*)(GLuint);
    // The probes must stay in GLObjectKind's order, since the loop index serves as both array
    // index and kind.
    const std::array<IsFunction, kGLObjectKindCount> probes = {
        glIsTexture, glIsFramebuffer, glIsRenderbuffer, glIsBuffer, glIsVertexArray,
        glIsProgram, glIsShader,      glIsQuery,        glIsSampler,
    };
    GLObjectCensus census;
    for (std::size_t kind = 0; kind < kGLObjectKindCount; ++kind) {
        // Name 0 is skipped since GL never gives it to an object. With the default 4096 the census
        // makes 9 × 4096 calls, and names above maxName go uncounted.
        for (GLuint name = 1; name <= maxName; ++name)
            if (probes[kind](name)) census.names[kind].push_back(name);
    }
    return census;
}

std::size_t GLObjectCensus::total() const {
    std::size_t sum = 0;
    for (const auto& list : names) sum += list.size();
    return sum;
}

std::string GLObjectCensus::describe() const {
    std::string text;
    for (std::size_t kind = 0; kind < kGLObjectKindCount; ++kind) {
        if (kind) text += ", ";
        text += std::string(glObjectKindName(GLObjectKind(kind))) + " " + std::to_string(names[kind].size());
    }
    return text;
}

std::vector<std::string> describeLeaks(const GLObjectCensus& before, const GLObjectCensus& after) {
    std::vector<std::string> lines;
    for (std::size_t kind = 0; kind < kGLObjectKindCount; ++kind) {
        std::vector<GLuint> added;
        // set_difference needs both lists ascending, which take guarantees by probing names in
        // increasing order.
        std::set_difference(after.names[kind].begin(), after.names[kind].end(), before.names[kind].begin(),
                            before.names[kind].end(), std::back_inserter(added));
        if (added.empty()) continue;
        std::string line = std::string(glObjectKindName(GLObjectKind(kind))) + ": " + std::to_string(added.size()) +
                           " new (names";
        // At most 16 names are listed; for 20 new textures the line shows the first 16 and then ",
        // ...".
        for (std::size_t i = 0; i < added.size() && i < 16; ++i) line += (i ? ", " : " ") + std::to_string(added[i]);
        if (added.size() > 16) line += ", ...";
        lines.push_back(line + ")");
    }
    return lines;
}

}  // namespace orin::host
