// The progress line: its text, and a line rewritten in place that leaves
// nothing of a longer line before it; plain lines as scripts read them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/render/ProgressLine.h"

namespace orin::render {
namespace {

// Checks the text of a progress line and how ProgressLine writes it in each of its three modes.
// progressText builds the words from the frames done, the total and the seconds elapsed. In
// Terminal mode ProgressLine sends them to the first stream, as one line rewritten after a
// carriage return. In Lines mode it sends one plain line per update to the second stream, and in
// Quiet mode it writes nothing.
TEST(ProgressText, SaysFrameRateAndTimeLeft) {
    struct Case {
        std::size_t done, total;
        double elapsed;
        const char* text;
    };
    // Rate is done/elapsed and time left is (total - done)/rate: 12/4 s gives 3.00 fps and 108/3 =
    // 36 s; 4950/25 = 198 s shows as 3:18; 19999 s shows as 5:33:19. Zero elapsed gives no rate,
    // done == total gives no time left, and a total of 0 drops the /total.
    for (const Case& c : {Case{0, 120, 0.0, "frame 0/120"},
                          Case{12, 120, 4.0, "frame 12/120  3.00 fps  36 s left"},
                          Case{50, 5000, 2.0, "frame 50/5000  25.0 fps  3:18 left"},
                          Case{1, 20000, 1.0, "frame 1/20000  1.00 fps  5:33:19 left"},
                          Case{120, 120, 40.0, "frame 120/120  3.00 fps"},
                          Case{7, 0, 2.0, "frame 7  3.50 fps"}})
        EXPECT_EQ(progressText(c.done, c.total, c.elapsed), c.text);
}

// Rewinds first, since after writing the stream sits at its end, then reads every byte back until
// EOF.
std::string contents(std::FILE* file) {
    std::rewind(file);
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
    return text;
}

TEST(ProgressLine, TerminalLineIsRewrittenInPlaceAndEndedOnce) {
    std::FILE* terminal = std::tmpfile();
    std::FILE* lines = std::tmpfile();
    ProgressLine progress(ProgressLine::Mode::Terminal, terminal, lines);
    progress.update(1, 12, 10.0);  // "frame 1/12  0.10 fps  1:50 left"
    // 12/11 s gives 1.09 fps and no time left; the 21-character line is followed by 10 spaces that
    // blank the rest of the 31-character line before it.
    progress.update(12, 12, 11.0);  // shorter: the rest is covered
    progress.end();
    // The second end() adds no further newline, so the terminal output ends with exactly one.
    progress.end();
    EXPECT_EQ(contents(terminal), "\rframe 1/12  0.10 fps  1:50 left\rframe 12/12  1.09 fps          \n");
    EXPECT_EQ(contents(lines), "");
    std::fclose(terminal);
    std::fclose(lines);
}

TEST(ProgressLine, PlainLinesAndQuiet) {
    std::FILE* terminal = std::tmpfile();
    std::FILE* lines = std::tmpfile();
    ProgressLine plain(ProgressLine::Mode::Lines, terminal, lines);
    // Lines mode writes only "frame done/total" for each update, with no rate, no time and no
    // carriage return.
    plain.update(1, 2, 0.5);
    plain.update(2, 2, 1.0);
    plain.end();
    // Shares both streams with the plain progress above, so any byte written by Quiet mode would
    // show in the expectations below.
    ProgressLine quiet(ProgressLine::Mode::Quiet, terminal, lines);
    quiet.update(1, 2, 0.5);
    quiet.end();
    EXPECT_EQ(contents(lines), "frame 1/2\nframe 2/2\n");
    EXPECT_EQ(contents(terminal), "");
    std::fclose(terminal);
    std::fclose(lines);
}

}  // namespace
}  // namespace orin::render
