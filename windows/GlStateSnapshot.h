// The part of the GL context's state that a plugin must hand back to its
// host unchanged: framebuffer bindings and viewport, program, texture units,
// buffer and vertex-array bindings, fixed-function switches and pixel
// storage. Taken before and after each plugin call and compared by name.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace orin::winhost {

class GlStateSnapshot {
public:
    // Reads the current context's state. Needs a current context; leaves the
    // active texture unit as it found it.
    static GlStateSnapshot capture();

    // One line per value that differs, "name: before -> after".
    std::vector<std::string> differencesFrom(const GlStateSnapshot& before) const;

private:
    void add(std::string name, long long value);

    std::vector<std::pair<std::string, long long>> values_;
};

}  // namespace orin::winhost
