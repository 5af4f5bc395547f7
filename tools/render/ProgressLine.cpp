/*
 * Formats and prints render progress in the mode modeFor picks: one terminal line redrawn with a
 * carriage return, one plain line per frame, or nothing. update writes in the current mode, and
 * end finishes a redrawn line so that later output starts on a fresh line. shown_, the length of
 * the line on screen, is the only state kept between calls.
 */
#include "tools/render/ProgressLine.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "tools/common/ToolError.h"

namespace orin::render {

std::string durationText(double seconds) {
    // Negative input is clamped to 0 and the value is rounded to the nearest second: 59.6 gives
    // 60, which prints "1:00", and 3725 prints "1:02:05".
    const long total = std::lround(std::max(0.0, seconds));
    char text[32];
    if (total < 60)
        std::snprintf(text, sizeof text, "%ld s", total);
    else if (total < 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return text;
}

std::string progressText(std::size_t done, std::size_t total, double elapsedSeconds) {
    std::string text = "frame " + std::to_string(done);
    if (total) text += "/" + std::to_string(total);
    if (done > 0 && elapsedSeconds > 0) {
        // Example: 12 frames done in 4 s gives 3.00 fps; with 120 in total, 108 remain, 108 / 3 =
        // 36 s, and the text ends with "36 s left".
        const double rate = double(done) / elapsedSeconds;
        char number[32];
        // Two decimals below 10 fps and one from 10 up, so slow renders still show a useful rate.
        std::snprintf(number, sizeof number, rate < 10 ? "%.2f fps" : "%.1f fps", rate);
        text += "  ";
        text += number;
        if (total > done) text += "  " + durationText(double(total - done) / rate) + " left";
    }
    return text;
}

ProgressLine::Mode ProgressLine::modeFor(bool quiet) {
    if (quiet) return Mode::Quiet;
    // The mode follows whether standard error is a terminal, even though Lines mode writes to
    // lines_, which is standard output by default.
    return ::isatty(STDERR_FILENO) ? Mode::Terminal : Mode::Lines;
}

void ProgressLine::update(std::size_t done, std::size_t total, double elapsedSeconds) {
    switch (mode_) {
        case Mode::Quiet: return;
        case Mode::Lines:
            if (total)
                std::fprintf(lines_, "frame %zu/%zu\n", done, total);
            else
                std::fprintf(lines_, "frame %zu\n", done);
            // Standard output closed under the tool (a pipe into `head`):
            // the run stops and says so rather than going on unseen.
            if (std::fflush(lines_) != 0 || std::ferror(lines_))
                throw tools::ToolError(std::string("cannot write the progress to standard output: ") +
                                       std::strerror(errno));
            return;
        case Mode::Terminal: {
            const std::string text = progressText(done, total, elapsedSeconds);
            // Spaces cover what is left of a longer line before.
            const std::size_t pad = shown_ > text.size() ? shown_ - text.size() : 0;
            std::fprintf(terminal_, "\r%s%*s", text.c_str(), int(pad), "");
            std::fflush(terminal_);
            shown_ = text.size();
            return;
        }
    }
}

void ProgressLine::end() {
    // Only a redrawn terminal line needs ending; resetting shown_ makes a second call do nothing.
    if (mode_ != Mode::Terminal || shown_ == 0) return;
    std::fputc('\n', terminal_);
    std::fflush(terminal_);
    shown_ = 0;
}

}  // namespace orin::render
