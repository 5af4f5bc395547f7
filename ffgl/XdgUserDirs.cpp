/*
 * Scans user-dirs.dirs text for XDG_DOCUMENTS_DIR= lines and keeps the last one, with trailing
 * blanks and surrounding quotes removed. It accepts the value only if it is absolute or begins
 * with $HOME, which is replaced by home. Example: "$HOME/Docs/" with home "/h" yields "/h/Docs".
 */
#include "ffgl/XdgUserDirs.h"

#include <sstream>

namespace ffgl {

std::string xdgDocumentsFolder(const std::string& userDirsText, const std::string& home) {
    static const std::string kKey = "XDG_DOCUMENTS_DIR=";
    std::istringstream lines(userDirsText);
    std::string found;
    for (std::string line; std::getline(lines, line);) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, kKey.size(), kKey) != 0) continue;
        std::string value = line.substr(start + kKey.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        found = value;  // a later line wins, as the shell that sources the file would have it
    }
    // "$HOME" alone yields home itself, because rest is empty.
    if (found.rfind("$HOME", 0) == 0) {
        const std::string rest = found.substr(5);
        if (!rest.empty() && rest.front() != '/') return {};  // "$HOMEX" is another variable
        if (home.empty()) return {};
        found = home + rest;
    } else if (found.empty() || found.front() != '/') {
        return {};
    }
    while (found.size() > 1 && found.back() == '/') found.pop_back();
    return found;
}

}  // namespace ffgl
