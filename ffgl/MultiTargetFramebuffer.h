// One framebuffer that draws into the textures of several render targets at
// once, colour attachment k holding the k-th target given, so that a pass
// computing several results writes them all in one draw instead of running
// once per result. It owns only the framebuffer: the textures stay with
// their targets, which must outlive it. Released explicitly with the context
// current, like RenderTarget: in another context release() only drops the
// name, and the destructor only checks that release ran.
#pragma once

#include <initializer_list>

#include "ffgl/GL.h"
#include "ffgl/RenderTarget.h"
#include "ffgl/ScopedBindings.h"

namespace ffgl {

class MultiTargetFramebuffer {
public:
    // The frame's raster-state scope puts this many draw buffers in their
    // default blend and colour mask; more would meet the host's settings.
    static constexpr int kMaxTargets = kMaxDrawBuffersWritten;

    MultiTargetFramebuffer() = default;
    ~MultiTargetFramebuffer();
    MultiTargetFramebuffer(const MultiTargetFramebuffer&) = delete;
    MultiTargetFramebuffer& operator=(const MultiTargetFramebuffer&) = delete;

    // Releases what was there, then attaches the targets' textures. Fails
    // (holding nothing) for no targets, more than kMaxTargets, a target that
    // is not ready, targets of different sizes, or an incomplete framebuffer.
    bool create(std::initializer_list<const RenderTarget*> targets);
    void release();

    bool ready() const { return framebuffer_ != 0; }
    GLuint framebuffer() const { return framebuffer_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // For tests: the next `count` calls of create() in this process fail as
    // an incomplete framebuffer does, before any GL call, so that a test can
    // show how a pass recovers from a resource it could not have.
    static void failNextCreationsForTests(int count);

private:
    const void* context_ = nullptr;  // where the name was made
    GLuint framebuffer_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace ffgl
