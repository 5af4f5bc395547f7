// The whole-file check of a video: every packet of its video stream read
// once, without decoding, so that a file that ends early, or stops short
// of the frames or duration it declares, is found before any of it is used
// (a render refuses it before it writes anything).
#pragma once

#include <cstdint>
#include <string>

namespace orin::media {

// Reads the file's best video stream to its end. Returns the number of its
// packets: the number of frames for every common video codec. Throws
// MediaError naming the file and the cause (media/VideoInput.h; a damaged
// or incomplete packet, no frames, fewer frames than the stream declares, a
// Matroska track shorter than its header says).
std::int64_t checkVideoFile(const std::string& path);

}  // namespace orin::media
