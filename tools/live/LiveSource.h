// Where orin-live's input pictures come from: the built-in performer, still
// pictures, a video file played in a loop, or a camera. Each gives the
// picture for the host time of the frame being drawn. Videos and cameras
// are decoded on a worker thread ahead of the GL thread (media/ReadAhead).
#pragma once

#include <cstdint>
#include <memory>

#include "media/Image.h"
#include "tools/live/LiveOptions.h"

namespace orin::live {

// Pictures per second of a still sequence.
constexpr double kStillsPerSecond = 30.0;

class LiveSource {
public:
    virtual ~LiveSource() = default;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    // The picture to show at host time `seconds` (which never runs back),
    // or nullptr when the one given before still stands. Throws
    // host::HostError or media::MediaError.
    virtual const media::Image* pictureAt(double seconds) = 0;
};

// The source the options ask for, opened and checked (a missing or
// unreadable file, a camera that cannot be opened throw here). The
// performer is drawn at width x height. With `exact` (a fixed time step)
// a video shows every frame due at the host time, waiting for its decoding
// if need be; otherwise the GL thread never waits: it shows the newest frame
// decoded in time, and the decoder skips frames the clock has passed.
std::unique_ptr<LiveSource> openLiveSource(const LiveOptions& options, std::uint32_t width, std::uint32_t height,
                                           bool exact);

}  // namespace orin::live
