/*
 * Runs produce on the media::ReadAhead worker, which keeps at most depth ReadyFrames prepared
 * ahead of the consumer.
 */
#include "tools/footage/DecodeAhead.h"

#include <utility>

namespace orin::footage {

DecodeAhead::DecodeAhead(FrameSource& source, std::size_t depth, std::uint32_t padX, std::uint32_t padY, Skip skip)
    : source_(source), padX_(padX), padY_(padY), skip_(std::move(skip)),
      worker_([this](ReadyFrame& ready) { return produce(ready); }, depth) {}

// Worker thread.
bool DecodeAhead::produce(ReadyFrame& ready) {
    SourceFrame frame;
    // Frames the skip callback rejects are dropped before their texels are prepared; a source that
    // ends while frames are being skipped ends the stream.
    do {
        if (!source_.next(frame)) return false;
    } while (skip_ && skip_(frame));
    ready.texels = host::InputTexture::prepareTexels(frame.picture, padX_, padY_);
    ready.ticks = frame.ticks;
    ready.seconds = frame.seconds;
    return true;
}

}  // namespace orin::footage
