// The two kinds of failure our tools report to a person. Library errors
// (host::HostError, media::MediaError) carry messages of the same kind and
// are reported as they are; these are for what the tools find themselves.
#pragma once

#include <stdexcept>
#include <string>

namespace orin::tools {

// A failure outside the command line: a file or folder that cannot be
// used, a window that cannot be opened. The message is shown as it is.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& message) : std::runtime_error(message) {}
};

// A command line that cannot be understood: the tool prints the message
// with a hint to --help and exits with status 2.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace orin::tools
