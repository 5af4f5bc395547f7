/*
 * Keeps a ring of pixel-pack buffers, one per slot. The constructor allocates them; start() copies
 * a framebuffer into the slot at next_ and puts a fence behind the copy; finish() waits on the
 * oldest pending slot's fence, maps its buffer and copies the rows out top-first. Because start()
 * advances next_ and raises pending_ while finish() lowers pending_, reads come back in the order
 * they were started. Every call uses GL directly, so the context owning the buffers must be
 * current, including at destruction.
 */
#include "host/PixelReadback.h"

#include <string>

#include "host/HostError.h"
#include "host/ScopedBinding.h"

namespace orin::host {

PixelReadback::PixelReadback(std::uint32_t width, std::uint32_t height, std::size_t slots)
    : width_(width), height_(height), slots_(slots == 0 ? 1 : slots) {
    if (width == 0 || height == 0) throw HostError("pixel readback: size must not be zero");
    // Held for the whole loop, so the caller's pack-buffer binding comes back when the constructor
    // ends even though the loop binds each new buffer.
    const PixelBufferBinding pack(GL_PIXEL_PACK_BUFFER, 0);
    for (Slot& slot : slots_) {
        glGenBuffers(1, &slot.buffer);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
        // Computed in size_t before the cast: 1920x1080 gives 8,294,400 bytes. A null data pointer
        // only reserves the storage.
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(std::size_t(width) * height * 4), nullptr, GL_STREAM_READ);
    }
}

PixelReadback::~PixelReadback() {
    for (Slot& slot : slots_) {
        if (slot.fence) glDeleteSync(slot.fence);
        glDeleteBuffers(1, &slot.buffer);
    }
}

void PixelReadback::start(const HostFramebuffer& target) {
    if (target.width() != width_ || target.height() != height_)
        throw HostError("pixel readback: a " + std::to_string(target.width()) + "x" +
                        std::to_string(target.height()) + " target for " + std::to_string(width_) + "x" +
                        std::to_string(height_) + " buffers");
    // Every slot holds an unfinished read; another start would overwrite the oldest one.
    if (pending_ == slots_.size())
        throw HostError("pixel readback: " + std::to_string(pending_) + " reads pending, none finished");
    Slot& slot = slots_[next_];
    {
        const FramebufferBinding read(GL_READ_FRAMEBUFFER, target.framebuffer());
        const PixelBufferBinding pack(GL_PIXEL_PACK_BUFFER, slot.buffer);
        // With a pack buffer bound, the null last argument is offset 0 into that buffer, so the
        // call queues the copy instead of waiting for pixels.
        glReadPixels(0, 0, GLsizei(width_), GLsizei(height_), GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Sent now, so the copy runs while the caller prepares the next frame.
    glFlush();
    next_ = (next_ + 1) % slots_.size();
    ++pending_;
}

media::Image PixelReadback::finish() {
    if (pending_ == 0) throw HostError("pixel readback: no read pending");
    // Oldest slot: with 3 slots, next_ 1 and pending_ 2, (1 + 3 - 2) % 3 = 2. Adding the size
    // first keeps the unsigned subtraction from wrapping.
    Slot& slot = slots_[(next_ + slots_.size() - pending_) % slots_.size()];
    --pending_;
    if (slot.fence) {
        GLenum waited = GL_TIMEOUT_EXPIRED;
        while (waited == GL_TIMEOUT_EXPIRED) waited = glClientWaitSync(slot.fence, GL_SYNC_FLUSH_COMMANDS_BIT, 100000000);
        glDeleteSync(slot.fence);
        slot.fence = nullptr;
        // The copy's completion cannot be known (a lost context, a driver
        // fault): its picture is not handed out as if it were whole.
        if (waited == GL_WAIT_FAILED) throw HostError("pixel readback: waiting for the copy failed (GL_WAIT_FAILED)");
    }
    media::Image image(width_, height_, true);
    const PixelBufferBinding pack(GL_PIXEL_PACK_BUFFER, slot.buffer);
    const std::size_t rowBytes = image.rowBytes();
    const auto* rows = static_cast<const std::uint8_t*>(
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(rowBytes * height_), GL_MAP_READ_BIT));
    // The guard already restores the pack binding on this throw.
    if (!rows) throw HostError("pixel readback: the buffer cannot be mapped");
    // GL rows are bottom-first: flipped while copied out.
    media::flipRows(rows, image.pixels.data(), rowBytes, height_);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    return image;
}

}  // namespace orin::host
