// Fuzz target: a video file read as the tools read their input: the whole
// file checked (media/VideoFileCheck.h), then its first frames decoded by
// VideoReader. FFmpeg opens the input through its file protocol from memory
// (MemoryFile.h). Any outcome but frames or a MediaError is a fault.
#include <cstdint>
#include <cstdlib>

#include "MemoryFile.h"
#include "media/MediaError.h"
#include "media/VideoFileCheck.h"
#include "media/VideoReader.h"

namespace {

// Frames decoded of each input: enough to reach past the first keyframe's
// group, few enough to keep the fuzzer quick.
constexpr int kFramesRead = 8;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orin::fuzz::MemoryFile file;
    file.fill(data, size);
    try {
        orin::media::checkVideoFile(file.path());
    } catch (const orin::media::MediaError&) {
    }
    try {
        orin::media::VideoReader reader(file.path());
        orin::media::VideoFrame frame;
        for (int i = 0; i < kFramesRead && reader.read(frame); ++i) {
            if (frame.picture.width != reader.width() || frame.picture.height != reader.height() ||
                frame.picture.pixels.size() != std::size_t(frame.picture.width) * frame.picture.height * 4)
                std::abort();
        }
    } catch (const orin::media::MediaError&) {
    }
    return 0;
}
