#include "media/JpegReader.h"

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "media/MediaError.h"

namespace orin::media {
namespace {

// libjpeg reports errors through error_exit, which must not return: the
// message is kept and control jumps back to the reading function, which
// turns it into an exception. Warnings about corrupt data are treated the
// same way, since libjpeg would go on with a picture partly made up.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
};

void onError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr info, int level) {
    // level -1: a warning, which for libjpeg means damaged or missing data.
    if (level < 0) onError(info);
}

struct JpegFile {
    std::FILE* handle;
    ~JpegFile() {
        if (handle) std::fclose(handle);
    }
};

// Adobe's CMYK JPEGs store the inks inverted; either way the colour is
// approximated as ink-free white minus the inks.
void cmykToRgba(const std::uint8_t* cmyk, std::uint8_t* rgba, std::uint32_t width, bool inverted) {
    for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, rgba += 4) {
        const unsigned k = inverted ? cmyk[3] : 255u - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const unsigned ink = inverted ? cmyk[c] : 255u - cmyk[c];
            rgba[c] = std::uint8_t((ink * k + 127) / 255);
        }
        rgba[3] = 255;
    }
}

// The decoding itself, between setjmp and the jumps back from libjpeg.
// Every object that changes after setjmp lives in the caller's frame.
bool decode(std::FILE* file, std::uint64_t maxBytes, jpeg_decompress_struct& info, ErrorManager& errors,
            Image& image, std::vector<std::uint8_t>& cmykRow, std::string& refusal) {
    if (setjmp(errors.jump)) return false;
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > kMaxImageSide ||
        info.image_height > kMaxImageSide) {
        refusal = "it declares " + std::to_string(info.image_width) + "x" + std::to_string(info.image_height) +
                  " pixels; accepted are 1 to " + std::to_string(kMaxImageSide) + " a side";
        return false;
    }
    refusal = pictureSizeRefusal(info.image_width, info.image_height, maxBytes);
    if (!refusal.empty()) return false;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    image = Image(info.output_width, info.output_height, false);
    if (cmyk) cmykRow.resize(std::size_t(info.output_width) * 4);
    while (info.output_scanline < info.output_height) {
        std::uint8_t* row = image.at(0, info.output_scanline);
        JSAMPROW target = cmyk ? cmykRow.data() : row;
        jpeg_read_scanlines(&info, &target, 1);
        if (cmyk) cmykToRgba(cmykRow.data(), row, info.output_width, info.saw_Adobe_marker);
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

Image readJpeg(const std::string& path, std::uint64_t maxBytes) {
    JpegFile file{std::fopen(path.c_str(), "rb")};
    if (!file.handle) throw MediaError("cannot open '" + path + "': " + std::strerror(errno));
    jpeg_decompress_struct info{};
    ErrorManager errors;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.emit_message = onMessage;
    Image image;
    std::vector<std::uint8_t> cmykRow;
    std::string refusal;
    const bool ok = decode(file.handle, maxBytes, info, errors, image, cmykRow, refusal);
    jpeg_destroy_decompress(&info);
    if (!ok) {
        if (refusal.empty()) refusal = errors.message;
        // libjpeg's words for a file that ends early.
        if (refusal.find("Premature end") != std::string::npos)
            refusal = "the file ends before the picture does (truncated)";
        throw MediaError("cannot read JPEG '" + path + "': " + refusal);
    }
    return image;
}

}  // namespace orin::media
