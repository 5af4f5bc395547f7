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

// A parameter name or value the plugin does not take, as a person typed it:
// the tools report it as a mistake on their command line.
class ParameterError : public HostError {
public:
    explicit ParameterError(const std::string& message) : HostError(message) {}
};

// A frame the plugin failed: PROCESS_OPENGL answered something else than
// FF_SUCCESS, or, where the caller asked for it, the frame broke the host's
// GL state contract or raised a GL error (PluginInstance::renderFrame).
class FrameError : public HostError {
public:
    explicit FrameError(const std::string& message) : HostError(message) {}
};

}  // namespace orin::host
