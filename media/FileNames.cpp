/*
 * Finds a path's extension from its last dot, ignores dots in directory names, and lower-cases it
 * byte by byte.
 */
#include "media/FileNames.h"

#include <cctype>

namespace orin::media {

std::string lowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
    // A dot before the last slash, as in "a.b/c", belongs to a directory, so there is no
    // extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot);
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

bool hasStillExtension(const std::string& path) {
    const std::string extension = lowerExtension(path);
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

}  // namespace orin::media
