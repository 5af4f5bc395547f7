// One headless OpenGL 4.1 core context for the whole test process (the host
// library's EGL surfaceless context on Mesa), created on first use.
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
