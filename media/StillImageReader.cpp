/*
 * Chooses the PNG or JPEG reader from a file's first bytes and hands back the picture
 * premultiplied. The file's name is consulted only when its contents match neither format, so that
 * the reader named by the extension can report the cause.
 */
#include "media/StillImageReader.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "media/FileNames.h"
#include "media/JpegReader.h"
#include "media/MediaError.h"
#include "media/PngIO.h"

namespace orin::media {

StillKind stillKindOf(const std::string& path) {
    unsigned char head[8] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // The count actually read decides, so a file shorter than eight bytes, or one that cannot be
    // opened (0 read), is never taken for a PNG.
    const std::streamsize got = in.gcount();
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (got == 8 && std::memcmp(head, kPng, 8) == 0) return StillKind::Png;
    // A JPEG needs only three bytes: 0xFF 0xD8 starts the image and the next 0xFF opens the
    // following marker.
    if (got >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return StillKind::Jpeg;
    return StillKind::None;
}

Image readStillImage(const std::string& path, std::uint64_t maxBytes) {
    switch (stillKindOf(path)) {
        case StillKind::Png: return toPremultiplied(readPng(path, maxBytes));
        case StillKind::Jpeg: return toPremultiplied(readJpeg(path, maxBytes));
        case StillKind::None: break;
    }
    // Not a picture by its contents: the reader its name asks for says why.
    const std::string extension = lowerExtension(path);
    // Here the contents matched neither signature, so this reader is expected to throw its own
    // MediaError with the cause.
    if (extension == ".png") return toPremultiplied(readPng(path, maxBytes));
    if (extension == ".jpg" || extension == ".jpeg") return toPremultiplied(readJpeg(path, maxBytes));
    std::ifstream probe(path, std::ios::binary);
    // With no usable extension, a file that cannot be opened is reported as such rather than as
    // being of the wrong kind.
    if (!probe) throw MediaError("cannot open '" + path + "': " + std::strerror(errno));
    throw MediaError("'" + path + "' is neither a PNG nor a JPEG picture");
}

}  // namespace orin::media
