// orin-render's progress. On a terminal (standard error) one line is
// rewritten in place: frame i/N, frames per second and the time left.
// Otherwise one plain "frame i/N" line per frame goes to standard output,
// for logs and scripts. Quiet prints nothing.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace orin::render {

// "frame 12/120  3.4 fps  0:32 left"; without a total (0), "frame 12  3.4
// fps"; no rate before any time has passed.
std::string progressText(std::size_t done, std::size_t total, double elapsedSeconds);

// "42 s", "3:07", "1:02:09".
std::string durationText(double seconds);

class ProgressLine {
public:
    enum class Mode { Terminal, Lines, Quiet };

    // Terminal when standard error is a terminal, else Lines; Quiet when
    // asked.
    static Mode modeFor(bool quiet);

    ProgressLine(Mode mode, std::FILE* terminal = stderr, std::FILE* lines = stdout)
        : mode_(mode), terminal_(terminal), lines_(lines) {}

    // Throws tools::ToolError when a line cannot be written (standard
    // output a closed pipe).
    void update(std::size_t done, std::size_t total, double elapsedSeconds);
    // Ends the line in place (if one is showing), so what is printed next
    // starts on a line of its own.
    void end();

private:
    Mode mode_;
    std::FILE* terminal_;
    std::FILE* lines_;
    std::size_t shown_ = 0;  // characters of the line on screen
};

}  // namespace orin::render
