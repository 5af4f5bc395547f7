/*
 * Counts the GL objects of ten kinds that exist in the current context by asking each kind's glIs*
 * query about every name from 1 to kHighestProbedName. The per-kind counts sit in counts_, indexed
 * in the same order as kObjectKinds. Two censuses are compared kind by kind, and total() sums one
 * census.
 */
#include "GlObjectCensus.h"

#include <GL/glew.h>

namespace orin::winhost {
namespace {

struct ObjectKind {
    const char* name;
    GLboolean (*isObject)(GLuint);
};

// GLEW's entry points are variables filled at run time, hence the wrappers.
const ObjectKind kObjectKinds[] = {
    {"textures", [](GLuint name) { return glIsTexture(name); }},
    {"framebuffers", [](GLuint name) { return glIsFramebuffer(name); }},
    {"renderbuffers", [](GLuint name) { return glIsRenderbuffer(name); }},
    {"buffers", [](GLuint name) { return glIsBuffer(name); }},
    {"vertex arrays", [](GLuint name) { return glIsVertexArray(name); }},
    {"programs", [](GLuint name) { return glIsProgram(name); }},
    {"shaders", [](GLuint name) { return glIsShader(name); }},
    {"queries", [](GLuint name) { return glIsQuery(name); }},
    {"samplers", [](GLuint name) { return glIsSampler(name); }},
    {"program pipelines", [](GLuint name) { return glIsProgramPipeline(name); }},
};

}  // namespace

// counts_[kind] and kObjectKinds[kind] share an index, so adding a kind means changing both this
// table and kKinds.
static_assert(sizeof(kObjectKinds) / sizeof(kObjectKinds[0]) == 10, "one count per object kind");

GlObjectCensus GlObjectCensus::take() {
    GlObjectCensus census;
    for (size_t kind = 0; kind < kKinds; ++kind) {
        // Objects whose names are above 4096 are not counted. Each census makes 10 × 4096 = 40960
        // GL queries.
        for (GLuint name = 1; name <= kHighestProbedName; ++name)
            if (kObjectKinds[kind].isObject(name)) ++census.counts_[kind];
    }
    return census;
}

std::vector<std::string> GlObjectCensus::differencesFrom(const GlObjectCensus& before) const {
    std::vector<std::string> lines;
    for (size_t kind = 0; kind < kKinds; ++kind) {
        // Kinds with equal counts add no line, so two equal censuses give an empty vector.
        if (counts_[kind] == before.counts_[kind]) continue;
        lines.push_back(std::string(kObjectKinds[kind].name) + ": " + std::to_string(before.counts_[kind]) +
                        " -> " + std::to_string(counts_[kind]));
    }
    return lines;
}

unsigned GlObjectCensus::total() const {
    unsigned sum = 0;
    for (unsigned count : counts_) sum += count;
    return sum;
}

}  // namespace orin::winhost
