// A source's frames made ready for the GL thread on a worker thread ahead of
// it: decoded (or drawn, or read), then laid out as an input texture stores
// them (host::InputTexture::prepareTexels), so that the GL thread only
// copies them in. At most `depth` frames wait, so memory stays bounded
// whatever the length of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/InputTexture.h"
#include "media/ReadAhead.h"
#include "tools/footage/FrameSource.h"

namespace orin::footage {

struct ReadyFrame {
    host::TexelBlock texels;
    std::int64_t ticks = 0;  // SourceFrame's
    double seconds = 0.0;
};

class DecodeAhead {
public:
    using Poll = media::ReadAhead<ReadyFrame>::Poll;
    // Whether the worker leaves out a frame, asked before its texels are
    // prepared.
    using Skip = std::function<bool(const SourceFrame&)>;

    // Starts the worker on `source`, which must outlive this object. Each
    // frame gets `padX` and `padY` texels of padding right of and above the
    // picture.
    DecodeAhead(FrameSource& source, std::size_t depth, std::uint32_t padX = 0, std::uint32_t padY = 0,
                Skip skip = {});
    DecodeAhead(const DecodeAhead&) = delete;
    DecodeAhead& operator=(const DecodeAhead&) = delete;

    // Waits for the next frame. False at the end of the source (and after
    // close()); rethrows the worker's error, on this and every later call.
    bool next(ReadyFrame& frame) { return worker_.next(frame); }
    // The next frame if one is ready, without waiting (media::ReadAhead).
    Poll tryNext(ReadyFrame& frame) { return worker_.tryNext(frame); }
    // Stops the worker from any thread without waiting for it: next()
    // returns false, a next() waiting returns at once; the worker ends
    // once the frame it is on is done (the destructor joins it).
    void close() { worker_.close(); }

private:
    bool produce(ReadyFrame& ready);

    FrameSource& source_;
    std::uint32_t padX_, padY_;
    Skip skip_;
    media::ReadAhead<ReadyFrame> worker_;  // last: starts once everything it uses exists
};

}  // namespace orin::footage
