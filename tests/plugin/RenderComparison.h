// A rendered frame against its recording: how far apart they are, the
// tolerance rule the recorded frames are held to, and, when a comparison
// fails, the frame and a picture of the difference kept for looking at.
#pragma once

#include <cstddef>
#include <string>

#include "media/Image.h"

namespace orin::testing {

// How far a rendered frame is from its recording, channel by channel.
struct PictureDifference {
    std::size_t channels = 0;
    std::size_t differing = 0;  // by anything
    std::size_t beyondOne = 0;  // by more than 1/255
    int largest = 0;
    std::string first;  // where the first difference is
};

PictureDifference comparePictures(const media::Image& rendered, const media::Image& recorded);

// The tolerance rule: nothing beyond 2/255, and at most 0.1 % of the
// channels beyond 1/255.
bool withinTolerance(const PictureDifference& d);

std::string describe(const PictureDifference& d);

// The difference as a picture, opaque: where the frames agree, the
// recording in dim grey for orientation; where they differ, red, brighter
// the larger the largest channel difference (from 1/255 on, plainly seen).
media::Image differencePicture(const media::Image& rendered, const media::Image& recorded);

// Writes <folder>/<name>.actual.png and, when the sizes match,
// <name>.diff.png; returns the lines of the failure message that name them
// (or say why they could not be written).
std::string keepFailedRender(const std::string& folder, const std::string& name, const media::Image& rendered,
                             const media::Image& recorded);

}  // namespace orin::testing
