#include "media/PngIO.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "media/MediaError.h"

namespace orin::media {
namespace {

// libpng reports errors by longjmp; the message is kept here so it can be
// turned into an exception once control is back in C++ code.
struct PngErrorSink {
    char message[256] = "unknown libpng error";
    // libpng often says why in a warning just before a general error
    // ("Image width is zero in IHDR", then "Invalid IHDR data").
    char warning[160] = "";
};

void onPngError(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngErrorSink*>(png_get_error_ptr(png));
    // libpng's stdio reader says only "Read Error" when the file ends early.
    if (std::strcmp(message, "Read Error") == 0) message = "the file ends before the picture does (truncated)";
    if (sink->warning[0])
        std::snprintf(sink->message, sizeof sink->message, "%s (%s)", message, sink->warning);
    else
        std::snprintf(sink->message, sizeof sink->message, "%s", message);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp png, png_const_charp message) {
    auto* sink = static_cast<PngErrorSink*>(png_get_error_ptr(png));
    std::snprintf(sink->warning, sizeof sink->warning, "%s", message);
}

class File {
public:
    File(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {}
    ~File() {
        if (file_) std::fclose(file_);
    }
    File(File&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File& operator=(File&&) = delete;
    std::FILE* get() const { return file_; }
    // Closes explicitly so a failing flush of written data is noticed.
    bool close() {
        const bool ok = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok;
    }

private:
    std::FILE* file_;
};

std::string colourTypeName(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY: return "grey";
        case PNG_COLOR_TYPE_GRAY_ALPHA: return "grey+alpha";
        case PNG_COLOR_TYPE_PALETTE: return "palette";
        case PNG_COLOR_TYPE_RGB: return "RGB";
        case PNG_COLOR_TYPE_RGB_ALPHA: return "RGBA";
        default: return "unknown";
    }
}

File openForReading(const std::string& path) {
    File file(path, "rb");
    if (!file.get()) throw MediaError("cannot open '" + path + "': " + std::strerror(errno));
    png_byte signature[8] = {};
    if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0)
        throw MediaError("'" + path + "' is not a PNG file");
    return file;
}

// Largest side accepted for a picture to read: a file can declare up to
// 2^31 - 1 pixels a side, and the buffer is allocated from what it declares.
constexpr std::uint32_t kMaxSide = kMaxImageSide;

// Largest block libpng may allocate. Its own buffers are a row, zlib's state
// and the chunks before the pixels (text, colour profile...), each kept in a
// buffer of the size the chunk declares: a file of a hundred bytes that
// declares a text chunk of a gigabyte would cost that much, and seconds of
// clearing it, before the read fails (libpng's own limit on a chunk's size
// only warns when reading). A refused block makes libpng skip the chunk, or
// fail with "Out of memory" where it cannot do without it. The pixels
// themselves go to the caller's buffer, bounded by the picture limit.
constexpr png_alloc_size_t kMaxLibpngBlock = 8000000;

png_voidp limitedMalloc(png_structp, png_alloc_size_t size) {
    return size > kMaxLibpngBlock ? nullptr : std::malloc(size);
}

void libpngFree(png_structp, png_voidp block) { std::free(block); }

// Sets up libpng's transformations so that every colour type and bit depth
// comes out as 8-bit straight RGBA: palettes and grey expanded to RGB, a tRNS
// chunk turned into alpha, 16 bits scaled (rounded) to 8, and an opaque alpha
// added where the file has none.
void expandToRgba8(png_structp png, png_infop pngInfo, int colourType, int bitDepth) {
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    const bool transparencyChunk = png_get_valid(png, pngInfo, PNG_INFO_tRNS) != 0;
    if (transparencyChunk) png_set_tRNS_to_alpha(png);
    if (bitDepth == 16) png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !transparencyChunk) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, pngInfo);
}

// Reads header (and pixels when `pixels` is non-null) from a file whose
// signature was already consumed. Returns false with sink.message on error.
// Every object that changes between setjmp and a possible longjmp lives in
// the caller's frame, so its value is well defined after the jump.
// With pixels, a picture larger than `maxBytes` decoded is refused after the
// header.
bool readPngFile(std::FILE* file, PngInfo& info, std::vector<std::uint8_t>* pixels, std::uint64_t maxBytes,
                 std::vector<png_bytep>& rows, PngErrorSink& sink) {
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &sink, onPngError, onPngWarning, nullptr,
                                               limitedMalloc, libpngFree);
    if (!png) return false;
    png_infop pngInfo = png_create_info_struct(png);
    if (!pngInfo || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    // libpng's own limit (a million a side) would word the refusal for us;
    // the size is checked below, with the file's declared size in the message.
    png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    png_read_info(png, pngInfo);
    info.width = png_get_image_width(png, pngInfo);
    info.height = png_get_image_height(png, pngInfo);
    info.bitDepth = png_get_bit_depth(png, pngInfo);
    const int colourType = png_get_color_type(png, pngInfo);
    info.rgba = colourType == PNG_COLOR_TYPE_RGB_ALPHA;
    info.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, pngInfo, PNG_INFO_tRNS);
    info.colourType = colourTypeName(colourType);
    if (info.width > kMaxSide || info.height > kMaxSide) {
        std::snprintf(sink.message, sizeof sink.message, "it declares %ux%u pixels, more than the %ux%u accepted",
                      unsigned(info.width), unsigned(info.height), unsigned(kMaxSide), unsigned(kMaxSide));
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return false;
    }
    // The refusal's text lives only inside this block, where libpng cannot
    // jump out past its destructor.
    if (pixels && decodedPictureBytes(info.width, info.height) > maxBytes) {
        std::snprintf(sink.message, sizeof sink.message, "%s",
                      pictureSizeRefusal(info.width, info.height, maxBytes).c_str());
        png_destroy_read_struct(&png, &pngInfo, nullptr);
        return false;
    }
    if (pixels) {
        expandToRgba8(png, pngInfo, colourType, info.bitDepth);
        if (png_get_rowbytes(png, pngInfo) != std::size_t(info.width) * 4)
            png_error(png, "unexpected row layout after conversion to RGBA");
        pixels->assign(std::size_t(info.width) * info.height * 4, 0);
        rows.resize(info.height);
        for (std::uint32_t y = 0; y < info.height; ++y) rows[y] = pixels->data() + std::size_t(y) * info.width * 4;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
    }
    png_destroy_read_struct(&png, &pngInfo, nullptr);
    return true;
}

bool writePngFile(std::FILE* file, const Image& image, std::vector<png_bytep>& rows, PngErrorSink& sink) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onPngError, onPngWarning);
    if (!png) return false;
    png_infop pngInfo = png_create_info_struct(png);
    if (!pngInfo || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &pngInfo);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, pngInfo, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Fast rather than small: the tools write a frame at a time beside the
    // effect. Each row as its difference from the row above, and zlib's
    // run-length strategy, which only looks one byte back: at 1920x1080,
    // about 35 ms of CPU for an effect frame (mostly transparent) and 120 ms
    // for a noisy opaque one, against 125 and 355 ms at level 3 with every
    // filter tried per row, for files 12 % larger and 7 % smaller.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_set_compression_level(png, 1);
    png_write_info(png, pngInfo);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &pngInfo);
    return true;
}

}  // namespace

PngInfo readPngInfo(const std::string& path) {
    File file = openForReading(path);
    PngInfo info;
    PngErrorSink sink;
    std::vector<png_bytep> rows;
    if (!readPngFile(file.get(), info, nullptr, 0, rows, sink))
        throw MediaError("cannot read PNG '" + path + "': " + sink.message);
    return info;
}

Image readPng(const std::string& path, std::uint64_t maxBytes) {
    File file = openForReading(path);
    PngInfo info;
    PngErrorSink sink;
    Image image;
    std::vector<png_bytep> rows;
    if (!readPngFile(file.get(), info, &image.pixels, maxBytes, rows, sink))
        throw MediaError("cannot read PNG '" + path + "': " + sink.message);
    image.width = info.width;
    image.height = info.height;
    image.premultiplied = false;
    return image;
}

void writePng(const std::string& path, const Image& source) {
    const Image image = toStraight(source);
    File file(path, "wb");
    if (!file.get()) throw MediaError("cannot write '" + path + "': " + std::strerror(errno));
    PngErrorSink sink;
    std::vector<png_bytep> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.pixels.data() + std::size_t(y) * image.rowBytes());
    if (!writePngFile(file.get(), image, rows, sink)) {
        // libpng says only "Write Error" when the file refuses its bytes:
        // the system's reason (a full disk, the file size limit) is added.
        const int cause = errno;
        throw MediaError("cannot write PNG '" + path + "': " + sink.message +
                         (std::ferror(file.get()) ? std::string(": ") + std::strerror(cause) : std::string()));
    }
    if (!file.close()) throw MediaError("cannot write '" + path + "': " + std::strerror(errno));
}

}  // namespace orin::media
