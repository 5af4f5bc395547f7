// A frame sink written on a worker thread behind the thread that renders:
// the encoder's conversion and encoding, or the PNG compression, run while
// the next frame renders. At most `depth` frames wait, so a slow disk or
// encoder holds the renderer back instead of filling memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "media/Image.h"
#include "media/WriteBehind.h"
#include "tools/footage/FrameSink.h"

namespace orin::footage {

struct OutputFrame {
    std::size_t index = 0;  // in the run, from 0
    media::Image picture;
    std::int64_t ticks = 0;  // in the sink's time base
};

class BackgroundSink {
public:
    BackgroundSink(std::unique_ptr<FrameSink> sink, std::size_t depth);
    // Drops what still waits and joins the worker; an output not finished
    // is abandoned (a video's temporary file is removed with the sink).
    ~BackgroundSink();
    BackgroundSink(const BackgroundSink&) = delete;
    BackgroundSink& operator=(const BackgroundSink&) = delete;

    const FrameSink& sink() const { return *sink_; }
    // Frames the sink has taken so far.
    std::size_t written() const { return written_.load(); }

    // Queues a frame, waiting while `depth` frames wait. Rethrows the
    // writer's first failure.
    void write(OutputFrame frame);
    // Waits for every queued frame, then completes the output and gives it
    // its final name. Rethrows the writer's first failure; throws
    // tools::ToolError after close(), as the output then lacks frames, and
    // when close() comes while the output is being completed (it is then
    // not given its name).
    void finish();
    // After a failure elsewhere: a sink that keeps its frames on failure (a
    // folder) writes those still queued, as they would have been; any other
    // drops them. Never throws: the failure that stopped the run is the one
    // to report.
    void abandon() noexcept;
    // Stops writing from any thread without waiting: what waits is dropped
    // and so is what is written later; a write waiting for room returns.
    void close();

private:
    std::unique_ptr<FrameSink> sink_;
    std::atomic<std::size_t> written_{0};
    std::atomic<bool> closed_{false};
    media::WriteBehind<OutputFrame> queue_;  // last: its worker writes to the sink
};

}  // namespace orin::footage
