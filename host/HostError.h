// The one exception type of the headless host: every failure it throws
// carries a message meant to be shown to a person as it is.
#pragma once

#include <stdexcept>
#include <string>

namespace orin::host {

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orin::host
