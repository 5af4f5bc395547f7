/*
 * Tallies each check as passed or failed and prints one line for each, and summarise turns the
 * tallies into the process exit code.
 */
#include "CheckLog.h"

#include <cstdio>

namespace orin::winhost {

bool CheckLog::check(bool ok, const std::string& what, const std::string& detail) {
    if (ok) {
        ++passed_;
        std::printf("  ok    %s\n", what.c_str());
    } else {
        ++failed_;
        std::printf("  FAIL  %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", detail.c_str());
    }
    // Flushed after every line so the output survives a later crash of the process.
    std::fflush(stdout);
    return ok;
}

int CheckLog::summarise() const {
    std::printf("%d passed, %d failed\n", passed_, failed_);
    std::fflush(stdout);
    return (failed_ == 0 && passed_ > 0) ? 0 : 1;
}

}  // namespace orin::winhost
