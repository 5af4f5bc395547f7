// orin-render stopped from outside: by a stop signal (SIGINT, SIGTERM,
// SIGHUP), by its standard output going away (SIGPIPE) or by the file size
// limit (SIGXFSZ), into every kind of output. Each ends with one message
// and the documented status, and leaves no hidden temporary file; an
// output that stalls (a FIFO nobody reads where a file is written) never
// keeps the tool from ending.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "RenderToolRun.h"
#include "media/PngIO.h"
#include "media/VideoWriter.h"
#include "support/FootageFiles.h"
#include "support/TempFolder.h"

namespace orin::testing {
namespace render_stop {  // helpers named apart from the other files of the unity batch
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Every name under `folder`, hidden ones included, relative to it.
std::vector<std::string> namesUnder(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(fs::relative(it->path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

bool isHidden(const std::string& relative) {
    for (const auto& part : fs::path(relative))
        if (part.string().rfind('.', 0) == 0) return true;
    return false;
}

struct Launch {
    std::vector<std::string> args;  // after the tool's name
    std::string errPath;
    int stdoutFd = -1;           // -1: /dev/null
    rlim_t fileSizeLimit = 0;    // 0: none
    std::string fifoPrefix;      // a FIFO made at this name + the tool's process id
};

// Starts the tool in a child process, which execs it under its own
// process id (the one temporary names carry).
pid_t start(const Launch& launch) {
    std::vector<std::string> words{ORIN_RENDER_EXE};
    words.insert(words.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child != 0) return child;
    // Only the tool holds the standard output pipe's writing end.
    for (int fd = 3; fd < 64; ++fd)
        if (fd != launch.stdoutFd) ::close(fd);
    const int err = ::open(launch.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    const int out = launch.stdoutFd >= 0 ? launch.stdoutFd : ::open("/dev/null", O_WRONLY);
    ::dup2(out, STDOUT_FILENO);
    if (launch.fileSizeLimit) {
        const rlimit limit{launch.fileSizeLimit, launch.fileSizeLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    if (!launch.fifoPrefix.empty()) {
        const std::string fifo = launch.fifoPrefix + std::to_string(::getpid());
        ::mkfifo(fifo.c_str(), 0644);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// The child's wait status once it has ended. A child still running after
// a minute hangs: it is killed and nothing is returned.
std::optional<int> waitBounded(pid_t child) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child) return status;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Waits (a minute at most) until `ready` holds.
template <typename Ready>
bool waitFor(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Whether a thread of the process waits in open() for the other end of a
// FIFO (the kernel's wait_for_partner).
bool waitsOnAFifo(pid_t pid) {
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        if (slurp((task.path() / "wchan").string()) == "wait_for_partner") return true;
    return false;
}

// Whether `signal` is still pending for the process as a whole, not yet
// taken by its signal thread.
bool pending(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("ShdPnd:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// How a run is stopped, and how it ends then.
struct Stop {
    const char* name;
    int signal;
    int status;           // exit status
    const char* message;  // in the one error line
};

const Stop kStops[] = {
    {"SIGINT", SIGINT, 128 + SIGINT, "interrupted by SIGINT"},
    {"SIGTERM", SIGTERM, 128 + SIGTERM, "interrupted by SIGTERM"},
    {"SIGHUP", SIGHUP, 128 + SIGHUP, "interrupted by SIGHUP"},
    // Standard output a pipe whose reader has gone: the progress lines
    // cannot be written.
    {"SIGPIPE", SIGPIPE, 1, "cannot write the progress to standard output: Broken pipe"},
    // A file size limit below the output's size.
    {"SIGXFSZ", SIGXFSZ, 1, "File too large"},
};

struct Output {
    const char* name;
    const char* out;      // under the test's out/ folder
    const char* started;  // the name under out/ whose appearance shows the run under way
};

const Output kOutputs[] = {
    {"FFV1", "look.mkv", ".look.mkv.partial-"},
    {"H264", "look.mp4", ".look.mp4.partial-"},
    {"Folder", "frames", "frames/frame_"},
};

class RenderStop : public ::testing::TestWithParam<std::tuple<Stop, Output>> {
protected:
    TempFolder folder;
};

TEST_P(RenderStop, EndsWithOneMessageItsStatusAndNoHiddenFile) {
    const Stop& stop = std::get<0>(GetParam());
    const Output& output = std::get<1>(GetParam());
    const std::string outFolder = folder / "out";
    Launch launch;
    if (stop.signal == SIGPIPE || stop.signal == SIGXFSZ) {
        // Noise through the pass-through effect: frames no encoder makes
        // small, so that every output soon passes the size limit.
        const std::string clip = folder / "noise.mkv";
        media::VideoWriter writer(clip, *media::videoFormatForPath(clip), 64, 36, AVRational{1, 25}, AVRational{25, 1});
        for (int i = 0; i < 60; ++i) writer.write(busyPicture(64, 36, i), i);
        writer.finish();
        launch.args = {"--plugin", ORIN_PASSTHROUGH_MODULE, "--input", clip};
    } else {
        // A run far longer than the test, soon under way.
        launch.args = {"--plugin", FAKE_EFFECT_MODULE, "--size", "64x36", "--frames", "100000"};
    }
    launch.args.insert(launch.args.end(), {"--out", outFolder + "/" + output.out});
    launch.errPath = folder / "stderr";
    int pipeFds[2] = {-1, -1};
    if (stop.signal == SIGPIPE) {
        ASSERT_EQ(::pipe(pipeFds), 0);
        launch.stdoutFd = pipeFds[1];
    }
    if (stop.signal == SIGXFSZ) launch.fileSizeLimit = 1024;
    const pid_t child = start(launch);
    ASSERT_GT(child, 0);
    if (stop.signal == SIGPIPE) {
        ::close(pipeFds[0]);  // the reader goes away at once
        ::close(pipeFds[1]);
    }
    if (stop.signal != SIGPIPE && stop.signal != SIGXFSZ) {
        const bool started = waitFor([&] {
            for (const std::string& name : namesUnder(outFolder))
                if (name.rfind(output.started, 0) == 0) return true;
            return false;
        });
        ::kill(child, stop.signal);
        ASSERT_TRUE(started) << slurp(folder / "stderr");
    }
    const std::optional<int> status = waitBounded(child);
    ASSERT_TRUE(status) << "the tool hangs";
    ASSERT_TRUE(WIFEXITED(*status)) << "the tool ends by itself, cleaning up";
    EXPECT_EQ(WEXITSTATUS(*status), stop.status);
    const std::vector<std::string> lines = toolErrorLines(ToolRun{0, "", slurp(folder / "stderr")});
    ASSERT_EQ(lines.size(), 1u) << slurp(folder / "stderr");
    EXPECT_THAT(lines[0], HasSubstr(stop.message));
    for (const std::string& name : namesUnder(outFolder)) {
        EXPECT_FALSE(isHidden(name)) << name << " left behind";
        if (output.out == std::string("frames") && name != "frames") {
            EXPECT_EQ(media::readPng(outFolder + "/" + name).width, 64u) << name << " is a whole frame";
        }
    }
    if (output.out != std::string("frames")) {
        EXPECT_THAT(namesUnder(outFolder), ::testing::IsEmpty()) << "no video, final or temporary";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderStop, ::testing::Combine(::testing::ValuesIn(kStops), ::testing::ValuesIn(kOutputs)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

struct Stall {
    const char* name;
    const char* out;   // under the test's out/ folder
    const char* fifo;  // under out/, followed by the tool's process id: where the tool writes and stalls
    int interrupts;    // SIGINTs sent
};

class RenderStall : public ::testing::TestWithParam<Stall> {
protected:
    TempFolder folder;
};

// The writer thread (a frame's file) or the main thread (a video file,
// opened before the first frame) blocks in open() of a FIFO nobody reads,
// as on a hung network mount. Ctrl-C still ends the tool: after a bounded
// wait for the stuck call, or at once on a second Ctrl-C; the FIFO (the
// tool's temporary name) is removed.
TEST_P(RenderStall, CtrlCEndsTheToolAndRemovesItsTemporaryFile) {
    const Stall& stall = GetParam();
    const std::string outFolder = folder / "out";
    fs::create_directories(outFolder + "/frames");
    Launch launch;
    launch.args = {"--plugin", FAKE_EFFECT_MODULE, "--size", "64x36", "--frames", "100", "--quiet",
                   "--out", outFolder + "/" + stall.out};
    launch.errPath = folder / "stderr";
    launch.fifoPrefix = outFolder + "/" + stall.fifo;
    const pid_t child = start(launch);
    ASSERT_GT(child, 0);
    const bool stalled = waitFor([&] { return waitsOnAFifo(child); });
    for (int i = 0; i < stall.interrupts; ++i) {
        // Two signals pending at once would count as one.
        waitFor([&] { return !pending(child, SIGINT); });
        ::kill(child, SIGINT);
    }
    const std::optional<int> status = waitBounded(child);
    ASSERT_TRUE(stalled) << slurp(folder / "stderr");
    ASSERT_TRUE(status) << "the tool hangs";
    EXPECT_TRUE((WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) ||
                (WIFEXITED(*status) && WEXITSTATUS(*status) == 128 + SIGINT))
        << "status " << *status;
    const std::vector<std::string> lines = toolErrorLines(ToolRun{0, "", slurp(folder / "stderr")});
    ASSERT_EQ(lines.size(), 1u) << slurp(folder / "stderr");
    EXPECT_THAT(lines[0], HasSubstr("interrupted by SIGINT"));
    for (const std::string& name : namesUnder(outFolder)) EXPECT_FALSE(isHidden(name)) << name << " left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderStall,
                         ::testing::Values(Stall{"FrameFileOnce", "frames", "frames/.frame_0002.png.partial-", 1},
                                           Stall{"FrameFileTwice", "frames", "frames/.frame_0002.png.partial-", 2},
                                           Stall{"VideoFileOnce", "look.mkv", ".look.mkv.partial-", 1},
                                           Stall{"VideoFileTwice", "look.mkv", ".look.mkv.partial-", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace render_stop
}  // namespace orin::testing
