// What the performance log reads from and writes to outside the GL
// context: the clock, the environment, the file system and the plugin's
// name. The log goes through this seam so tests can drive the clock and
// point the folders at a scratch directory without sleeping.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orin {

class PerfLogWorld {
public:
    virtual ~PerfLogWorld() = default;

    // Monotonic clock, seconds.
    virtual double now() = 0;
    // Whether the environment variable "FX_PERF" exists.
    virtual bool perfVariableSet() = 0;
    // The folders that may hold "perf_on" and "perf.log", each ending in a
    // path separator, in search order, and the marker path in each (made
    // once, so that looking for the markers allocates nothing).
    virtual const std::vector<std::string>& candidateFolders() = 0;
    virtual const std::vector<std::string>& candidateMarkers() = 0;
    virtual bool exists(const std::string& path) = 0;
    // Opens a file for appending in binary mode; null when it cannot be.
    virtual std::FILE* openForAppend(const std::string& path) = 0;
    // The local calendar time as "%Y-%m-%d %H:%M:%S".
    virtual std::string localTimeStamp() = 0;
    // The plugin's registered name, at most 16 characters.
    virtual std::string pluginName() = 0;
};

// The real world: the process's monotonic clock and environment, the
// platform's documents folder and file API, the module's registration.
PerfLogWorld& systemPerfLogWorld();

// The candidate folders from their sources, in search order, each entry
// only where its source is present: the documents folder + "OrinFX", then
// "OneDrive", "USERPROFILE" and "PUBLIC" + "Documents" + "OrinFX", with
// `separator` between the parts and at the end. `environment` returns
// whether a variable exists and its value.
std::vector<std::string> perfLogFolders(const std::string& documentsFolder,
                                        bool (*environment)(const char* name, std::string* value),
                                        const char* separator);

}  // namespace orin
