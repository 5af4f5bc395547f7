/*
 * Loads plugin modules and collects the log lines plugins send. load checks that the file exists,
 * opens it through DynamicLibrary, requires plugMain and, if SetLogCallback is exported, hands it
 * PluginLog::receive. The log is shared by the whole process: lines and the echo flag sit behind
 * one mutex in a function-local static, and the watch sits in an atomic pointer.
 */
#include "host/PluginModule.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "host/HostError.h"

namespace orin::host {
namespace {

struct LogState {
    std::mutex mutex;
    std::vector<std::string> lines;
    bool echo = true;
};

LogState& logState() {
    static LogState state;
    return state;
}

// Kept outside the mutex so receive can call it after releasing the lock; a watch that calls
// lines() or clear() then does not deadlock.
std::atomic<PluginLog::Watch> gLogWatch{nullptr};

}  // namespace

std::vector<std::string> PluginLog::lines() {
    std::lock_guard<std::mutex> lock(logState().mutex);
    return logState().lines;
}

void PluginLog::clear() {
    std::lock_guard<std::mutex> lock(logState().mutex);
    logState().lines.clear();
}

void PluginLog::setEcho(bool echo) {
    std::lock_guard<std::mutex> lock(logState().mutex);
    logState().echo = echo;
}

PluginLog::Watch PluginLog::setWatch(Watch watch) { return gLogWatch.exchange(watch); }

void PluginLog::receive(const char* line) {
    // A null line is recorded as "(null)" instead of being dereferenced.
    const std::string text = line ? line : "(null)";
    {
        std::lock_guard<std::mutex> lock(logState().mutex);
        logState().lines.push_back(text);
        if (logState().echo) std::fprintf(stderr, "[plugin] %s\n", text.c_str());
    }
    // Loaded once: a concurrent setWatch may replace the watch, but the one loaded here still runs
    // for this line.
    if (Watch watch = gLogWatch.load()) watch(text.c_str());
}

std::unique_ptr<PluginModule> PluginModule::load(const std::string& path) {
    std::error_code error;
    // The error_code overload turns a bad path into HostError instead of a filesystem exception;
    // directories also fail.
    if (!std::filesystem::is_regular_file(path, error))
        throw HostError("plugin module not found: '" + path + "'");
    // Plain new, because the constructor is private and std::make_unique cannot reach it.
    std::unique_ptr<PluginModule> module(new PluginModule);
    module->library_ = DynamicLibrary::open(path);
    module->plugMain_ = reinterpret_cast<ffgl::PlugMainFunc>(module->library_->symbol("plugMain"));
    if (!module->plugMain_)
        throw HostError("'" + path + "' is not a plugin module: it does not export plugMain");
    auto setLogCallback = reinterpret_cast<ffgl::SetLogCallbackFunc>(module->library_->symbol("SetLogCallback"));
    if (setLogCallback) {
        module->hasSetLogCallback_ = true;
        setLogCallback(&PluginLog::receive);
    }
    return module;
}

}  // namespace orin::host
