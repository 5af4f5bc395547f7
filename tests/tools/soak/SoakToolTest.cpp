// orin-soak end to end on modules whose behaviour is known: the fake effect,
// which draws over the whole framebuffer and commits the GL faults its
// Misbehave option selects, must fail with each fault named; the
// pass-through effect, which does everything right, must pass with every
// failure count 0. Both are cheap, so the runs are short.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Result of one tool run: `status` is the exit code, or -1 when the process did not exit normally
// (for example, killed by a signal), so every status expectation fails; `out` holds stdout and
// stderr together.
struct ToolRun {
    int status = -1;
    std::string out;
};

// Wraps an argument in single quotes for the shell. Each embedded quote becomes '\'' (close,
// escaped quote, reopen), so it's becomes 'it'\''s'.
std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the tool through the shell, sends both streams into a temporary file named after this
// process id, then reads the file back and deletes it. Stdin comes from /dev/null so the tool
// cannot wait for input.
ToolRun runSoak(const std::vector<std::string>& args) {
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("orin-soak-test-" + std::to_string(::getpid()) + ".txt");
    std::string command = quoted(ORIN_SOAK_EXE);
    for (const auto& arg : args) command += " " + quoted(arg);
    command += " >" + quoted(out.string()) + " 2>&1 </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    r.out = text.str();
    std::filesystem::remove(out);
    return r;
}

// The number after `label` in the last line ("... bad pixels 12, ...").
long figure(const std::string& out, const std::string& label) {
    // Searches from the end for the summary line. Returns -1 when that line is missing, so a
    // crashed run fails each figure expectation with -1.
    const std::size_t line = out.rfind("orin-soak: frames ");
    if (line == std::string::npos) return -1;
    // When the summary is the last text and has no newline, find gives npos, and substr cuts at
    // the end of the string.
    const std::string last = out.substr(line, out.find('\n', line) - line);
    std::smatch match;
    // The first match wins. For "frames", the count right after "orin-soak: frames " matches
    // before any later "blank frames N".
    if (!std::regex_search(last, match, std::regex(label + " ([0-9]+)"))) return -1;
    return std::stol(match[1]);
}

// Exit status 1 means the run found faults. The streamed messages name the Misbehave option or
// behaviour each nonzero count comes from.
TEST(SoakToolTest, NamesEveryFaultOfAMisbehavingModule) {
    const ToolRun r = runSoak({"--frames", "150", "--seed", "2", "--show", "0", "--plugin", FAKE_EFFECT_MODULE});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(figure(r.out, "frames"), 150);
    EXPECT_EQ(figure(r.out, "instances"), 5);
    EXPECT_EQ(figure(r.out, "contexts"), 2);
    EXPECT_GT(figure(r.out, "GL errors"), 0) << "Misbehave=RaiseGLError";
    EXPECT_GT(figure(r.out, "state changes"), 0);
    EXPECT_GT(figure(r.out, "bad pixels"), 0) << "the fake clears the whole target, not its viewport";
    EXPECT_GT(figure(r.out, "objects left"), 0) << "Misbehave=LeakTexture";
    // Each kind of fault is listed once with the first call that showed it.
    for (const char* what : {"drawn outside the viewport", "outside 0..1", "GL_CURRENT_PROGRAM", "GL_BLEND",
                             "GL_VIEWPORT", "GL_DRAW_FRAMEBUFFER_BINDING", "GL error", "textures: "})
        EXPECT_NE(r.out.find(what), std::string::npos) << what << "\n" << r.out;
}

// The positive counts show the run really resized, re-created, reinitialised, switched contexts
// and sent hostile values, so the zero failure counts are not from an idle run.
TEST(SoakToolTest, PassesAModuleThatDoesEverythingRight) {
    const ToolRun r = runSoak({"--frames", "150", "--seed", "5", "--plugin", ORIN_PASSTHROUGH_MODULE});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(figure(r.out, "frames"), 150);
    EXPECT_GT(figure(r.out, "resizes"), 0);
    EXPECT_GT(figure(r.out, "re-creations"), 0);
    EXPECT_GT(figure(r.out, "reinits"), 0);
    EXPECT_GT(figure(r.out, "new contexts"), 0);
    EXPECT_GT(figure(r.out, "hostile values"), 0);
    for (const char* label : {"GL errors", "state changes", "bad pixels", "blank frames", "failed calls",
                              "bad readbacks", "objects left"})
        EXPECT_EQ(figure(r.out, label), 0) << label << "\n" << r.out;
    // No "FAIL" anywhere in the output, not only a zero in the summary figures.
    EXPECT_EQ(r.out.find("FAIL"), std::string::npos) << r.out;
}

TEST(SoakToolTest, OneSeedRepeatsItsRun) {
    const ToolRun a = runSoak({"--frames", "40", "--seed", "9", "--trace", "--plugin", ORIN_PASSTHROUGH_MODULE});
    const ToolRun b = runSoak({"--frames", "40", "--seed", "9", "--trace", "--plugin", ORIN_PASSTHROUGH_MODULE});
    // Keeps only the trace lines; rfind with position 0 is a prefix test, so "call " must start
    // the line.
    auto calls = [](const std::string& out) {
        std::string lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("call ", 0) == 0) lines += line + "\n";
        return lines;
    };
    EXPECT_EQ(a.status, 0);
    // Checked because two empty traces would also compare equal.
    EXPECT_FALSE(calls(a.out).empty());
    EXPECT_EQ(calls(a.out), calls(b.out));

    // --until stops early on the same plan.
    const ToolRun part =
        runSoak({"--frames", "40", "--seed", "9", "--until", "19", "--trace", "--plugin", ORIN_PASSTHROUGH_MODULE});
    EXPECT_EQ(part.status, 0);
    // With --until 19 the run ends after call 19. Calls count from 0, so 0..19 is 20 frames, and
    // "call 20: " must not appear.
    EXPECT_EQ(figure(part.out, "frames"), 20);
    const std::string all = calls(a.out);
    const std::string first = calls(part.out);
    // The shortened trace must be an exact prefix of the full one, proving both runs followed the
    // same seeded plan.
    EXPECT_EQ(all.substr(0, first.size()), first);
    EXPECT_NE(first.find("call 19: "), std::string::npos);
    EXPECT_EQ(first.find("call 20: "), std::string::npos);
}

TEST(SoakToolTest, TellsHowToRepeatTheFirstFailure) {
    const ToolRun r = runSoak({"--frames", "30", "--seed", "2", "--show", "1", "--plugin", FAKE_EFFECT_MODULE});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("to repeat up to the first failed call: orin-soak --frames 30 --seed 2 --until "),
              std::string::npos)
        << r.out;
}

// Only a rejected command line gives 2. A plugin path that does not exist passes parsing and fails
// the run with 1 and a message.
TEST(SoakToolTest, ABadCommandLineExitsWithTwo) {
    EXPECT_EQ(runSoak({"--frames", "0"}).status, 2);
    const ToolRun missing = runSoak({"--frames", "1", "--plugin", "/nonexistent/Orin.so"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.out.find("plugin module not found"), std::string::npos) << missing.out;
}

}  // namespace
