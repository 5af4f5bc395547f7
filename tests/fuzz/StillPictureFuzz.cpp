// Fuzz target: a still picture file, PNG or JPEG, read as the tools read
// their input (media/StillImageReader.h), and a PNG's header alone. Built
// twice, for a corpus of each kind (ORIN_FUZZ_STILL_KIND). Any outcome but a
// picture or a MediaError is a fault: a crash, a sanitizer report, another
// exception, or a picture whose buffer does not match its size.
#include <cstdint>
#include <cstdlib>

#include "MemoryFile.h"
#include "media/MediaError.h"
#include "media/PngIO.h"
#include "media/StillImageReader.h"

namespace {

// Smaller than the tools' default, so that a header declaring the most the
// limit allows costs milliseconds, not the fuzzer's speed.
constexpr std::uint64_t kFuzzPictureLimit = std::uint64_t(16) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orin::fuzz::MemoryFile file;
    file.fill(data, size);
    try {
        const orin::media::Image picture = orin::media::readStillImage(file.path(), kFuzzPictureLimit);
        if (picture.pixels.size() != std::size_t(picture.width) * picture.height * 4 || picture.empty())
            std::abort();
    } catch (const orin::media::MediaError&) {
    }
    if (ORIN_FUZZ_STILL_KIND == 'p') {
        try {
            orin::media::readPngInfo(file.path());
        } catch (const orin::media::MediaError&) {
        }
    }
    return 0;
}
