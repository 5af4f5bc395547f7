// Names of the files orin-live saves (S: a picture, R: a recording, L: a
// look) in the current folder: orin-live-YYYYmmdd-HHMMSS.png / .mkv,
// orin-look-YYYYmmdd-HHMMSS.txt, at local time.
#pragma once

#include <ctime>
#include <functional>
#include <string>

namespace orin::live {

// "orin-live-20261214-105700" + extension (".png", ".mkv"); another prefix
// for another kind of file ("orin-look-").
std::string timestampedName(const std::tm& localTime, const std::string& extension,
                            const std::string& prefix = "orin-live-");

// The timestamped name, or when `taken` says a file of that name is there
// (a second save within the same second), the first free of
// orin-live-...-2.png, -3, ...: a save never replaces an earlier one.
std::string freeTimestampedName(const std::tm& localTime, const std::string& extension,
                                const std::function<bool(const std::string&)>& taken,
                                const std::string& prefix = "orin-live-");

// The same for now, checked against the current folder.
std::string newOutputName(const std::string& extension, const std::string& prefix = "orin-live-");

}  // namespace orin::live
