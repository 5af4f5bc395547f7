// Where orin-live's input pictures come from: a camera, a video file played
// in a loop, still pictures, or the built-in performer, played against the
// window's clock (tools/footage/TimedPlayback.h): for the host time of each
// frame, the texels due then, decoded and laid out on a worker thread so
// that the GL thread only uploads them.
#pragma once

#include <cstdint>
#include <memory>

#include "tools/footage/TimedPlayback.h"
#include "tools/live/LiveOptions.h"

namespace orin::live {

// Pictures per second of a still sequence.
constexpr double kStillsPerSecond = 30.0;

// The input the options ask for, opened and checked (a missing or
// unreadable file, a camera that cannot be opened throw here). The
// performer is drawn at width x height. With `exact` (a fixed time step) a
// video or still sequence shows every frame due at the host time, waiting
// for it if need be, and the performer is drawn at each frame's own time;
// otherwise the GL thread never waits but for the first picture: it shows
// the newest frame due, the worker leaves out frames the clock has passed,
// and the performer is drawn at the latest host time asked for. A camera
// shows its newest picture.
std::unique_ptr<footage::TimedPlayback> openLiveSource(const LiveOptions& options, std::uint32_t width,
                                                       std::uint32_t height, bool exact);

}  // namespace orin::live
