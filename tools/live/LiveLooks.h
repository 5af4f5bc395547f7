// orin-live's looks (tools/common/LookFile.h): L saves every parameter's
// value to a new look file, a look given with --look, dropped on the
// window or sent over OSC is loaded, and F5 reads the current one (the
// last loaded or saved) again, after it was edited by hand. What happens
// is told through `say`, what fails through `warn`; a failure changes no
// value.
#pragma once

#include <functional>
#include <string>

#include "host/PluginInstance.h"

namespace orin::live {

class LiveLooks {
public:
    using Say = std::function<void(const std::string&)>;

    LiveLooks(Say say, Say warn) : say_(std::move(say)), warn_(std::move(warn)) {}

    // Every parameter to its default, then the look's values; nothing
    // changes when the file cannot be read or used (warned, with the line).
    bool load(host::PluginInstance& instance, const std::string& path);
    // The current look again; warns when there is none yet.
    bool reload(host::PluginInstance& instance);
    // Every parameter the host can set, to `path` or, when empty, to a new
    // orin-look-YYYYmmdd-HHMMSS.txt in the current folder; written under a
    // temporary name and renamed when whole, so a full disk leaves no half
    // look behind.
    bool save(host::PluginInstance& instance, const std::string& path = std::string());

    // The file last loaded or saved; empty before.
    const std::string& current() const { return current_; }
    // A look loaded otherwise (applyLookFile at the start) becomes current.
    void adopt(const std::string& path) { current_ = path; }

private:
    Say say_, warn_;
    std::string current_;
};

// Loads the look at the start of a run: as load(), but a look that cannot
// be used throws tools::LookError, which ends the run.
void applyLookFile(host::PluginInstance& instance, const std::string& path);

}  // namespace orin::live
