// How large a still picture may be once decoded. A file declares its size in
// a few header bytes and the readers allocate from what it declares, so a
// damaged or hostile file of a few hundred bytes could otherwise ask for
// gigabytes and seconds of decoding before it is found wanting. The readers
// compare the declared size with a limit after reading the header and
// before decoding anything.
#pragma once

#include <cstdint>
#include <string>

namespace orin::media {

// Width x height x 4 bytes (RGBA8) at most this many bytes by default:
// 256 MiB, a picture of 8192x8192, well above any frame the tools render.
constexpr std::uint64_t kDefaultMaxPictureBytes = std::uint64_t(256) << 20;

// The decoded size of a width x height picture in bytes.
inline std::uint64_t decodedPictureBytes(std::uint32_t width, std::uint32_t height) {
    return std::uint64_t(width) * height * 4;
}

// Empty when a width x height picture fits in `maxBytes` decoded; otherwise
// why it does not, for a reader's message: "it declares 16384x9216 pixels,
// 576 MiB decoded, more than the limit of 256 MiB".
std::string pictureSizeRefusal(std::uint32_t width, std::uint32_t height, std::uint64_t maxBytes);

// "256 MiB", "1.5 MiB" (tenths rounded up), "12 KiB", "700 bytes": a byte
// count for messages.
std::string byteSizeText(std::uint64_t bytes);

}  // namespace orin::media
