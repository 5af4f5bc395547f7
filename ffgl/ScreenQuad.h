// The full-screen quad every pass draws: two triangles over clip space -1..1,
// with uv (0,0) at the bottom-left and (1,1) at the top-right. Attribute 0 is
// the position ("vPosition"), attribute 1 the uv ("vUV"). Released in the
// GL-release hook like RenderTarget: with another context current (or none)
// release() deletes nothing and drops the names; the destructor only checks.
#pragma once

#include "ffgl/GL.h"

namespace ffgl {

class ScreenQuad {
public:
    ScreenQuad() = default;
    ~ScreenQuad();
    ScreenQuad(const ScreenQuad&) = delete;
    ScreenQuad& operator=(const ScreenQuad&) = delete;

    bool create();
    void release();
    bool ready() const { return vertexArray_ != 0; }

    // Draws the six vertices with whatever program is bound, leaving no
    // vertex array bound afterwards.
    void draw() const;
    // For a run of draws: bind the quad's vertex array once, draw with
    // drawBound() as often as needed, then bind vertex array 0.
    GLuint vertexArray() const { return vertexArray_; }
    static void drawBound() { glDrawArrays(GL_TRIANGLES, 0, 6); }

private:
    const void* context_ = nullptr;  // where the names were made
    GLuint vertexArray_ = 0;
    GLuint vertexBuffer_ = 0;
};

}  // namespace ffgl
