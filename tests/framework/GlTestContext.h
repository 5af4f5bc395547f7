// One headless OpenGL 4.1 core context for the whole test process, on Mesa
// through EGL's surfaceless platform (no window system, no pbuffer).
// Written here because the host library offers no context class yet.
#pragma once

#include <string>

namespace orin::test {

class GlTestContext {
public:
    // Creates the context on first use and makes it current. Returns nullptr
    // when no context could be made; error() then says why.
    static GlTestContext* acquire();
    static const std::string& error();

    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

private:
    GlTestContext() = default;
};

}  // namespace orin::test
