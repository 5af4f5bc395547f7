/*
 * Builds and frees the framebuffer of a MultiTargetFramebuffer. create() always begins with
 * release(), checks the targets, records the current context, attaches each texture in the order
 * given and keeps the name only when the framebuffer is complete. release() deletes the name only
 * in the context that made it. A process-wide counter lets tests make create() fail before any GL
 * call.
 */
#include "ffgl/MultiTargetFramebuffer.h"

#include "ffgl/Platform.h"
#include "ffgl/ReleaseCheck.h"
#include "ffgl/ScopedBindings.h"

namespace ffgl {
namespace {

int gCreationsToFail = 0;  // see failNextCreationsForTests()

}  // namespace

void MultiTargetFramebuffer::failNextCreationsForTests(int count) { gCreationsToFail = count; }

MultiTargetFramebuffer::~MultiTargetFramebuffer() { checkReleased(framebuffer_ != 0, "MultiTargetFramebuffer"); }

bool MultiTargetFramebuffer::create(std::initializer_list<const RenderTarget*> targets) {
    release();
    // The forced failure comes after release(), so like a real failure it leaves nothing held.
    if (gCreationsToFail > 0) {
        --gCreationsToFail;
        return false;
    }
    const int count = static_cast<int>(targets.size());
    if (count == 0 || count > kMaxTargets) return false;
    const RenderTarget& first = **targets.begin();
    for (const RenderTarget* target : targets) {
        if (!target || !target->ready() || target->width() != first.width() || target->height() != first.height())
            return false;
    }
    // Recorded before the name exists, so that release() can tell whether deleting it is allowed
    // in whichever context is current then.
    context_ = platform::currentGLContext();
    glGenFramebuffers(1, &framebuffer_);
    GLenum status = GL_FRAMEBUFFER_UNSUPPORTED;
    {
        ScopedFramebufferBinding framebufferBinding(framebuffer_);
        GLenum drawBuffers[kMaxTargets] = {};
        int attachment = 0;
        for (const RenderTarget* target : targets) {
            drawBuffers[attachment] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(attachment);
            glFramebufferTexture2D(GL_FRAMEBUFFER, drawBuffers[attachment], GL_TEXTURE_2D, target->texture(), 0);
            ++attachment;
        }
        // The draw-buffer list belongs to this framebuffer, so it is set
        // once here and never again per frame.
        glDrawBuffers(count, drawBuffers);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        return false;
    }
    width_ = first.width();
    height_ = first.height();
    return true;
}

void MultiTargetFramebuffer::release() {
    // Framebuffers are not shared between contexts, so in any other context the name is only
    // dropped and the GL object is left alone.
    if (framebuffer_ && context_ == platform::currentGLContext()) glDeleteFramebuffers(1, &framebuffer_);
    context_ = nullptr;
    framebuffer_ = 0;
    width_ = height_ = 0;
}

}  // namespace ffgl
