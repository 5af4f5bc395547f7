// A source played against a host clock, as a live window shows it: for the
// host time of each frame, the texels due then, prepared on a worker thread
// ahead of the GL thread (DecodeAhead.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "host/InputTexture.h"
#include "tools/footage/DecodeAhead.h"
#include "tools/footage/FrameSource.h"

namespace orin::footage {

// How frames are picked for the host time.
enum class Pacing {
    // Every frame in turn, each from its own time on; the GL thread waits
    // for one that is not ready yet. For a fixed time step: the same run
    // gives the same pictures.
    EveryFrame,
    // The newest frame due at the host time. The GL thread waits only for
    // the first; the worker leaves out frames whose successor is due
    // already, which would never show.
    FollowClock,
    // The newest frame ready, whatever its time: a camera, or the performer
    // drawn at the host time it is wanted for.
    Newest,
};

class TimedPlayback {
public:
    // Starts the worker on `source`, keeping up to `depth` frames ready.
    TimedPlayback(std::unique_ptr<FrameSource> source, Pacing pacing, std::size_t depth);
    TimedPlayback(const TimedPlayback&) = delete;
    TimedPlayback& operator=(const TimedPlayback&) = delete;

    const FrameSource& source() const { return *source_; }

    // The texels to show at host time `seconds` (which never runs back), or
    // nullptr when those given before still stand. A source with an end
    // holds its last picture there; one without an end that stops throws
    // media::MediaError. Rethrows the worker's error.
    const host::TexelBlock* texelsAt(double seconds);

    // Stops the worker from any thread without waiting for it (DecodeAhead):
    // from then on the picture shown last stays.
    void close() {
        closed_ = true;
        worker_.close();
    }

private:
    // The next ready frame into pending_; waits for it when `wait`. False
    // when none is ready, or at a source's end.
    bool take(bool wait);
    bool passed(const SourceFrame& frame) const;

    std::unique_ptr<FrameSource> source_;
    Pacing pacing_;
    double frameSeconds_;
    std::atomic<double> wanted_{0.0};  // the host time asked for last, for the worker
    host::TexelBlock current_;
    bool shown_ = false;
    bool ended_ = false;
    std::atomic<bool> closed_{false};
    std::optional<ReadyFrame> pending_;
    DecodeAhead worker_;  // last: starts once everything it uses exists
};

}  // namespace orin::footage
