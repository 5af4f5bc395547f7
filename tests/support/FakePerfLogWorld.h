// A world for the performance log that tests drive: a clock set by hand,
// the "FX_PERF" switch, candidate folders under a scratch directory, and a
// record of every file the log opened.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/PerfLogWorld.h"

namespace orin::testing {

class FakePerfLogWorld final : public PerfLogWorld {
public:
    double clock = 100.0;
    bool variable = false;
    std::vector<std::string> folders;  // each ending in '/'
    std::vector<std::string> opened;   // paths the log opened, in order
    std::string stamp = "2026-12-13 21:04:05";
    std::string name = "Orin Petalfall";
    // Where a path without a folder (the current directory) lands instead.
    std::string currentDirectory;

    double now() override { return clock; }
    bool perfVariableSet() override { return variable; }
    const std::vector<std::string>& candidateFolders() override { return folders; }
    const std::vector<std::string>& candidateMarkers() override {
        markers_.clear();
        for (const std::string& folder : folders) markers_.push_back(folder + "perf_on");
        return markers_;
    }
    bool exists(const std::string& path) override { return std::filesystem::exists(path); }
    std::FILE* openForAppend(const std::string& path) override {
        opened.push_back(path);
        const bool relative = path.find('/') == std::string::npos;
        return std::fopen((relative ? currentDirectory + path : path).c_str(), "ab");
    }
    std::string localTimeStamp() override { return stamp; }
    std::string pluginName() override { return name; }

private:
    std::vector<std::string> markers_;
};

}  // namespace orin::testing
