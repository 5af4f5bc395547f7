/*
 * Builds and draws one full-screen quad from a static table of six vertices, each four floats:
 * position in clip space, then uv. create() records the current context, uploads the table into a
 * buffer that a vertex array captures, and restores the caller's array-buffer binding. release()
 * deletes the names only while that same context is current. draw() does nothing until create()
 * has succeeded.
 */
#include "ffgl/ScreenQuad.h"

#include "ffgl/Platform.h"
#include "ffgl/ReleaseCheck.h"

namespace ffgl {
namespace {
// x, y, u, v for two counter-clockwise triangles.
constexpr GLfloat kQuadVertices[] = {
    -1.f, -1.f, 0.f, 0.f,  1.f, -1.f, 1.f, 0.f,  1.f, 1.f, 1.f, 1.f,
    -1.f, -1.f, 0.f, 0.f,  1.f, 1.f,  1.f, 1.f,  -1.f, 1.f, 0.f, 1.f,
};
}  // namespace

ScreenQuad::~ScreenQuad() { checkReleased(vertexArray_ || vertexBuffer_, "ScreenQuad"); }

bool ScreenQuad::create() {
    // A second create() first drops the names from the previous one, so they are not left behind
    // when new ones are generated.
    release();
    context_ = platform::currentGLContext();
    GLint previousArrayBuffer = 0;
    // Saved so create() leaves GL_ARRAY_BUFFER bound as the caller had it; the vertex array
    // binding is reset to 0 instead.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousArrayBuffer);
    glGenVertexArrays(1, &vertexArray_);
    glGenBuffers(1, &vertexBuffer_);
    if (!vertexArray_ || !vertexBuffer_) {
        release();
        return false;
    }
    glBindVertexArray(vertexArray_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof kQuadVertices, kQuadVertices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), nullptr);
    glEnableVertexAttribArray(1);
    // Stride is 16 bytes; attribute 0 reads floats 0-1 of each vertex and attribute 1 starts at
    // byte offset 8, reading floats 2-3.
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat),
                          reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousArrayBuffer));
    return true;
}

void ScreenQuad::release() {
    if ((vertexArray_ || vertexBuffer_) && context_ == platform::currentGLContext()) {
        if (vertexArray_) glDeleteVertexArrays(1, &vertexArray_);
        if (vertexBuffer_) glDeleteBuffers(1, &vertexBuffer_);
    }
    context_ = nullptr;
    vertexArray_ = 0;
    vertexBuffer_ = 0;
}

void ScreenQuad::draw() const {
    if (!vertexArray_) return;
    glBindVertexArray(vertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

}  // namespace ffgl
