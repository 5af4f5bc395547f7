// Captures what the process writes to its standard error stream for a
// while (the plugin's pass-time lines, say): file descriptor 2 goes to a
// temporary file until lines() or the destructor puts it back. POSIX only.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace orin::host {

class StandardErrorCapture {
public:
    StandardErrorCapture() : file_(std::tmpfile()) {
        if (!file_) return;
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(fileno(file_), STDERR_FILENO);
    }
    ~StandardErrorCapture() {
        restore();
        if (file_) std::fclose(file_);
    }
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Ends the capture; the lines written meanwhile, each with its '\n'.
    std::vector<std::string> lines() {
        restore();
        std::vector<std::string> lines;
        if (!file_) return lines;
        std::rewind(file_);
        char buffer[1024];
        while (std::fgets(buffer, sizeof buffer, file_)) lines.emplace_back(buffer);
        return lines;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::FILE* file_;
    int saved_ = -1;
};

}  // namespace orin::host
