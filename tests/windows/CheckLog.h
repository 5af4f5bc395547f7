// Records the outcome of the Windows host's checks: each failure is printed
// with its detail as it happens, and the run ends with one summary line.
#pragma once

#include <string>

namespace orin::winhost {

class CheckLog {
public:
    // Counts one check and returns `ok`, so callers can stop a sequence that
    // cannot go on (no instance, no entry point).
    bool check(bool ok, const std::string& what, const std::string& detail = {});

    int failed() const { return failed_; }

    // Prints "N passed, M failed" on a line of its own and returns the
    // process exit code: 0 only when every check passed and at least one ran.
    int summarise() const;

private:
    int passed_ = 0;
    int failed_ = 0;
};

}  // namespace orin::winhost
