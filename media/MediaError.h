// The one exception type of the picture and video readers and writers: every
// failure they throw carries a message meant to be shown to a person as it is.
#pragma once

#include <stdexcept>
#include <string>

namespace orin::media {

class MediaError : public std::runtime_error {
public:
    explicit MediaError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orin::media
