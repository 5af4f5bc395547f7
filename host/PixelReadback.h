// Reads RGBA8 pictures back from host framebuffers without stalling the GL
// thread: start() queues the copy into a pixel-pack buffer and returns at
// once; finish() hands out the oldest pending picture, waiting only if the
// copy has not completed yet. Started after frame N is rendered and
// finished after frame N+1 has been sent, the copy runs while the next
// frame renders.
//
// Each pending read keeps one buffer of width * height * 4 bytes; at most
// `slots` reads are pending. Every GL binding it touches (read framebuffer,
// pixel-pack buffer) is restored before it returns.
#pragma once

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/HostFramebuffer.h"
#include "media/Image.h"

namespace orin::host {

class PixelReadback {
public:
    PixelReadback(std::uint32_t width, std::uint32_t height, std::size_t slots = 2);
    ~PixelReadback();
    PixelReadback(const PixelReadback&) = delete;
    PixelReadback& operator=(const PixelReadback&) = delete;

    // Queues the read of `target` (of this size; float targets are clamped
    // to RGBA8 as HostFramebuffer::readImage does). Throws HostError when
    // `slots` reads are pending or the size differs.
    void start(const HostFramebuffer& target);
    // The oldest pending read as premultiplied RGBA8, top row first; the
    // same picture HostFramebuffer::readImage gives. Throws HostError when
    // none is pending.
    media::Image finish();
    std::size_t pending() const { return pending_; }

private:
    struct Slot {
        GLuint buffer = 0;
        GLsync fence = nullptr;
    };
    std::uint32_t width_, height_;
    std::vector<Slot> slots_;
    std::size_t next_ = 0;     // slot of the next start()
    std::size_t pending_ = 0;  // the oldest pending is next_ - pending_
};

}  // namespace orin::host
