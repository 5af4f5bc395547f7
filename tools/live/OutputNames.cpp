/*
 * Builds the names of saved files from a local-time stamp between a prefix and an extension. When
 * a file of that name is already in the current folder, it tries -2, -3 and so on before the
 * extension until one is free.
 */
#include "tools/live/OutputNames.h"

#include <filesystem>

namespace orin::live {

std::string timestampedName(const std::tm& localTime, const std::string& extension, const std::string& prefix) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &localTime);
    return prefix + stamp + extension;
}

std::string freeTimestampedName(const std::tm& localTime, const std::string& extension,
                                const std::function<bool(const std::string&)>& taken,
                                const std::string& prefix) {
    const std::string name = timestampedName(localTime, extension, prefix);
    if (!taken(name)) return name;
    // The counter goes before the extension, so when the name ending .png is taken, the next try
    // is the stem plus -2.png.
    const std::string stem = name.substr(0, name.size() - extension.size());
    for (int n = 2;; ++n) {
        const std::string numbered = stem + "-" + std::to_string(n) + extension;
        if (!taken(numbered)) return numbered;
    }
}

std::string newOutputName(const std::string& extension, const std::string& prefix) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return freeTimestampedName(
        local, extension,
        [](const std::string& name) {
            // The error_code overload returns false on failure rather than throwing, so a name
            // whose check fails counts as free.
            std::error_code error;
            return std::filesystem::exists(name, error);
        },
        prefix);
}

}  // namespace orin::live
