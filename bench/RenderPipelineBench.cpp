/*
 * Implements orin-footage-bench --render: runRenderPipelineBench parses the flags, makes a scratch
 * folder and calls run. run resolves the modules, makes or reuses the clip and times each stage in
 * this process through measureStages. It then forks orin-render through fastestRun and runTool at
 * a short and a long length for each output, and finally records peak resident memory with the
 * memory plugin. Exceptions from any step reach runRenderPipelineBench, which prints them and
 * returns 1; the scratch folder is removed either way.
 */
#include "bench/RenderPipelineBench.h"

#include <GL/glew.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/FrameStatistics.h"
#include "host/OrinHost.h"
#include "media/DemoPerformer.h"
#include "media/MediaError.h"
#include "media/PngIO.h"
#include "media/VideoFileCheck.h"
#include "media/VideoReader.h"
#include "media/VideoWriter.h"
#include "tools/common/CommandLineValues.h"
#include "tools/common/PluginPath.h"
#include "tools/common/ToolError.h"

namespace orin::bench {
namespace {

namespace fs = std::filesystem;
using namespace orin::host;
using namespace orin::media;
using tools::ToolError;
using Clock = std::chrono::steady_clock;

#ifdef ORIN_RENDER_TOOL_PATH
// When no path is compiled in this is empty; execv then fails, the child exits 127 and runTool
// throws, unless --tool gives a path.
constexpr const char* kBuiltTool = ORIN_RENDER_TOOL_PATH;
#else
constexpr const char* kBuiltTool = "";
#endif

struct Options {
    std::uint32_t width = 1920, height = 1080;
    std::uint32_t warmupFrames = 3, effectFrames = 7;
    std::uint32_t shortRun = 10, longRun = 40;
    std::uint32_t memoryFrames = 300;  // 0: no long memory run
    std::uint32_t repeat = 1;          // tool runs per length; the fastest counts
    std::string tool = kBuiltTool;
    std::string plugin;        // empty: the one built in this tree
    std::string memoryPlugin;  // for the memory runs; empty: the pass-through built in this tree
    std::string clip;  // kept between runs when given
};

const char* kUsage =
    "usage: orin-footage-bench --render [--size WxH] [--warmup N] [--effect-frames N] [--short N] [--long N]\n"
    "                          [--memory-frames N] [--repeat N] [--clip PATH] [--tool PATH] [--plugin PATH]\n"
    "                          [--memory-plugin PATH]\n";

// Arguments come as flag/value pairs. A flag with no value, an unknown flag or a value that does
// not parse fails the whole parse. The last check keeps longRun - shortRun positive, because run
// divides by it: with the defaults that is 40 - 10 = 30 frames.
bool parseOptions(const std::vector<std::string>& args, Options& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // A flag in the last position has no value to take.
        if (i + 1 >= args.size()) return false;
        const std::string& value = args[++i];
        bool ok = true;
        if (flag == "--size") ok = tools::parseFrameSize(value, o.width, o.height);
        else if (flag == "--warmup") ok = tools::parseWholeNumber(value, 1000, o.warmupFrames);
        else if (flag == "--effect-frames") ok = tools::parseWholeNumber(value, 1000, o.effectFrames) && o.effectFrames > 0;
        else if (flag == "--short") ok = tools::parseWholeNumber(value, 100000, o.shortRun) && o.shortRun > 0;
        else if (flag == "--long") ok = tools::parseWholeNumber(value, 100000, o.longRun);
        else if (flag == "--memory-frames") ok = tools::parseWholeNumber(value, 100000, o.memoryFrames);
        else if (flag == "--repeat") ok = tools::parseWholeNumber(value, 100, o.repeat) && o.repeat > 0;
        else if (flag == "--clip") o.clip = value;
        else if (flag == "--tool") o.tool = value;
        else if (flag == "--plugin") o.plugin = value;
        else if (flag == "--memory-plugin") o.memoryPlugin = value;
        else ok = false;
        if (!ok) return false;
    }
    return o.longRun > o.shortRun;
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Gives the first three fields of /proc/loadavg; if the file cannot be read they stay empty.
std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// The clip the tool renders: the performer, opaque, in H.264 as orin-render
// writes it. An existing file of the right size and length is reused.
void makeClip(const Options& o, std::uint32_t frames) {
    // The clip is reused only if it opens, has the configured size and has at least `frames`
    // frames. A MediaError while opening or checking it falls through to writing it anew.
    std::error_code error;
    if (fs::exists(o.clip, error)) {
        try {
            const VideoReader existing(o.clip);
            const std::int64_t existingFrames = checkVideoFile(o.clip);
            if (existing.width() == o.width && existing.height() == o.height &&
                existingFrames >= std::int64_t(frames)) {
                std::printf("clip: %s (reused, %lld frames)\n", o.clip.c_str(), (long long)existingFrames);
                return;
            }
        } catch (const MediaError&) {
        }
    }
    const Clock::time_point start = Clock::now();
    // Time base 1/30 at 30 frames per second: frame i gets timestamp i and shows the demo at i/30
    // seconds.
    VideoWriter writer(o.clip, *videoFormatForPath("clip.mp4"), o.width, o.height, AVRational{1, 30},
                       AVRational{30, 1});
    for (std::uint32_t i = 0; i < frames; ++i)
        writer.write(toPremultiplied(makeDemoFrame(o.width, o.height, i / 30.0, DemoKind::Luma)), i);
    writer.finish();
    std::printf("clip: %s (%u frames of H.264 made in %.1f s)\n", o.clip.c_str(), frames,
                millisecondsSince(start) / 1000.0);
}

struct StageRow {
    const char* name;
    std::vector<double> ms;     // wall clock
    std::vector<double> cpuMs;  // CPU time of the whole process (every thread) meanwhile
};

// Sums user and system time of every thread in this process, in milliseconds, so stages that hand
// work to other threads are still charged.
double processCpuMs() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Every stage of a frame, one after the other on this thread, with the
// library calls orin-render makes.
std::vector<StageRow> measureStages(const Options& o, const std::string& scratch) {
    // The row order fixes the indices used below: 0 to 1 come from one read, 2 is upload, 3 the
    // effect, 4 read-back, 5 to 6 the encoder and 7 to 8 PNG.
    std::vector<StageRow> rows = {{"decode", {}, {}},           {"conversion in", {}, {}}, {"upload", {}, {}},
                                  {"effect", {}, {}},           {"read-back", {}, {}},     {"conversion H.264", {}, {}},
                                  {"encode H.264", {}, {}},     {"conversion PNG", {}, {}}, {"compress PNG", {}, {}}};
    VideoReader reader(o.clip);
    VideoWriter writer(scratch + "/stages.mp4", *videoFormatForPath("x.mp4"), o.width, o.height, AVRational{1, 30},
                       AVRational{30, 1});
    auto gl = GLContext::create();
    auto host = PluginHost::open(o.plugin, gl.get(), StateCheck::Off);
    auto instance = host->instantiate(o.width, o.height);
    HostFramebuffer target(o.width, o.height);
    // Made from the first frame, then updated in place on each later frame.
    std::optional<InputTexture> texture;
    VideoFrame frame;
    Image rendered, straight;
    std::vector<Image> renderedFrames;
    const std::uint32_t frames = o.warmupFrames + o.effectFrames;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Indexed like rows; slots 5 and 6 stay unused inside the loop.
        double wall[9] = {}, cpu[9] = {};
        const auto timed = [&](int stage, const auto& work) {
            const double cpuStart = processCpuMs();
            const Clock::time_point start = Clock::now();
            work();
            wall[stage] = millisecondsSince(start);
            cpu[stage] = processCpuMs() - cpuStart;
        };
        // Decoding and conversion are told apart by the reader's own clock;
        // their CPU time is shared out in the same proportion.
        const VideoReader::StageTimes readBefore = reader.stageTimes();
        timed(0, [&] {
            if (!reader.read(frame)) throw ToolError("the clip ended early");
        });
        const double decodeMs = 1000.0 * (reader.stageTimes().decodeSeconds - readBefore.decodeSeconds);
        const double convertMs = 1000.0 * (reader.stageTimes().convertSeconds - readBefore.convertSeconds);
        const double readCpu = cpu[0], readWall = wall[0] > 0 ? wall[0] : 1;
        // Example: a read of 10 ms wall and 40 ms CPU, with the reader reporting 8 ms decode and 2
        // ms conversion, gives decode 8 ms with 32 ms CPU and conversion 2 ms with 8 ms CPU. A
        // zero wall time is replaced by 1 to avoid dividing by zero.
        wall[0] = decodeMs, cpu[0] = readCpu * decodeMs / readWall;
        wall[1] = convertMs, cpu[1] = readCpu * convertMs / readWall;

        timed(2, [&] {
            if (!texture)
                texture = InputTexture::fromImage(frame.picture);
            else
                texture->update(frame.picture);
            // Finishing inside the timed work makes the figure include the GL work of the upload,
            // not only its queuing.
            glFinish();
        });
        // Cleared and finished outside the timed effect, so the clear is not charged to it.
        target.clear(0, 0, 0, 0);
        glFinish();
        timed(3, [&] {
            instance->renderFrame(FrameSettings{frame.seconds, 120.0f, 0.0f}, &*texture, target);
            glFinish();
        });
        timed(4, [&] { rendered = target.readImage(); });

        // Measured frames are kept for the encoder pass after the loop.
        if (i >= o.warmupFrames) renderedFrames.push_back(rendered);

        timed(7, [&] { straight = toStraight(rendered); });
        timed(8, [&] { writePng(scratch + "/stage.png", straight); });

        // Warm-up frames go through every stage but are not recorded.
        if (i < o.warmupFrames) continue;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // The encoder rows get their single value after the loop.
            if (r == 5 || r == 6) continue;
            rows[r].ms.push_back(wall[r]);
            rows[r].cpuMs.push_back(cpu[r]);
        }
    }
    // x264 holds frames back (its lookahead) and encodes on threads of its
    // own: the encoder's figures are its whole work on the measured frames,
    // conversion and the final flush included, shared out evenly.
    const double cpuStart = processCpuMs();
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < renderedFrames.size(); ++i) writer.write(renderedFrames[i], std::int64_t(i));
    writer.finish();
    const double wall = millisecondsSince(start), cpu = processCpuMs() - cpuStart;
    const double convert = 1000.0 * writer.stageTimes().convertSeconds, encode = 1000.0 * writer.stageTimes().encodeSeconds;
    const double count = double(renderedFrames.size());
    // The totals are divided by the frame count, which is at least 1 because --effect-frames must
    // be positive. CPU is split in proportion to each stage's share of wall time. Example: 7
    // frames, 700 ms wall, 2100 ms CPU, 70 ms conversion and 560 ms encode give 10 ms with 30 ms
    // CPU and 80 ms with 240 ms CPU per frame.
    rows[5].ms.assign(1, convert / count);
    rows[6].ms.assign(1, encode / count);
    rows[5].cpuMs.assign(1, cpu * convert / wall / count);
    rows[6].cpuMs.assign(1, cpu * encode / wall / count);
    return rows;
}

struct ToolRun {
    double seconds = 0;
    double cpuSeconds = 0;  // user + system, every thread
    long maxResidentKb = 0;
};

// orin-render with `args`, its output thrown away (its errors kept in
// scratch/tool-stderr for the message when it fails).
ToolRun runTool(const Options& o, const std::string& plugin, const std::vector<std::string>& args,
               const std::string& scratch) {
    // argv points into `all`, which lives until the function returns, so the pointers stay valid
    // through fork and execv.
    std::vector<std::string> all = {o.tool, "--plugin", plugin, "--quiet"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string errors = scratch + "/tool-stderr";
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child < 0) throw ToolError("fork failed");
    // In the child, stdin and stdout go to /dev/null and stderr to the scratch file. If execv
    // fails the child exits 127, which the parent reports as a failure.
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 returns the child's own resource use, so CPU time and peak memory are those of the
    // tool, not of this process.
    if (::wait4(child, &status, 0, &usage) != child) throw ToolError("wait4 failed");
    ToolRun run;
    run.seconds = millisecondsSince(start) / 1000.0;
    // On Linux ru_maxrss is in kilobytes.
    run.maxResidentKb = usage.ru_maxrss;
    // Seconds and microseconds are summed separately; the microsecond sum may exceed one second
    // and is divided as a whole.
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(errors);
        std::stringstream text;
        text << in.rdbuf();
        throw ToolError("orin-render failed: " + text.str());
    }
    return run;
}

// The fastest of `repeat` runs: a run slowed by another process says less
// about the tool than the fastest.
ToolRun fastestRun(const Options& o, const std::string& plugin, const std::vector<std::string>& args,
                   const std::string& scratch) {
    ToolRun best;
    for (std::uint32_t i = 0; i < o.repeat; ++i) {
        const ToolRun run = runTool(o, plugin, args, scratch);
        // Seconds and CPU both come from the fastest run, while peak memory is the largest seen
        // over all runs.
        if (i == 0 || run.seconds < best.seconds) best.seconds = run.seconds, best.cpuSeconds = run.cpuSeconds;
        best.maxResidentKb = std::max(best.maxResidentKb, run.maxResidentKb);
    }
    return best;
}

int run(Options o, const std::string& scratch) {
    o.plugin = tools::resolvePlugin(o.plugin);
    o.memoryPlugin = tools::resolveReferenceModule(o.memoryPlugin);
    std::printf("orin-footage-bench --render at %ux%u: %u CPUs, load average %s at start, LP_NUM_THREADS=%s\n",
                o.width, o.height, std::thread::hardware_concurrency(), loadAverage().c_str(),
                std::getenv("LP_NUM_THREADS") ? std::getenv("LP_NUM_THREADS") : "(unset)");
    std::printf("tool: %s\nplugin: %s\n", o.tool.c_str(), o.plugin.c_str());
    // The clip must cover the longest of the tool's long run, the memory run and the frames
    // measured in this process.
    makeClip(o, std::max({o.longRun, o.memoryFrames, o.warmupFrames + o.effectFrames}));

    const std::vector<StageRow> stages = measureStages(o, scratch);
    // The effect's median is the divisor of every "x effect" column.
    const double effect = median(stages[3].ms);
    std::printf("\nstages one after the other on one thread, median of %u frames after %u:\n", o.effectFrames,
                o.warmupFrames);
    std::printf("  %-18s %9s %9s %9s %8s %9s\n", "stage", "median ms", "min", "max", "x effect", "CPU ms");
    double cpuH264 = 0, cpuPng = 0;
    for (std::size_t r = 0; r < stages.size(); ++r) {
        const StageRow& row = stages[r];
        const double cpu = median(row.cpuMs);
        std::printf("  %-18s %9.1f %9.1f %9.1f %8.2f %9.1f\n", row.name, median(row.ms),
                    *std::min_element(row.ms.begin(), row.ms.end()), *std::max_element(row.ms.begin(), row.ms.end()),
                    median(row.ms) / effect, cpu);
        // Both totals include decode through read-back; H.264 adds rows 5 and 6, PNG adds rows 7
        // and 8.
        if (r != 7 && r != 8) cpuH264 += cpu;
        if (r != 5 && r != 6) cpuPng += cpu;
    }
    // However the stages overlap, the CPUs must do all of their work. When
    // the effect alone keeps every CPU busy (llvmpipe runs one thread per
    // CPU), a whole frame costs at least its CPU time over the effect's.
    const double effectCpu = median(stages[3].cpuMs);
    std::printf("effect median: %.1f ms, CPU %.0f ms (%.2f CPUs busy); CPU time of a whole frame: H.264 %.0f ms, "
                "PNG %.0f ms, so a frame costs at least %.2fx (H.264) and %.2fx (PNG) the effect while it keeps "
                "every CPU busy\n",
                effect, effectCpu, effectCpu / effect, cpuH264, cpuPng, cpuH264 / effectCpu, cpuPng / effectCpu);

    std::printf("\norin-render on the clip, warm ms per frame = (%u-frame run - %u-frame run) / %u, fastest of %u:\n",
                o.longRun, o.shortRun, o.longRun - o.shortRun, o.repeat);
    std::printf("  %-16s %9s %9s %10s %9s %12s\n", "output", "short s", "long s", "ms/frame", "x effect",
                "CPU ms/frame");
    struct Output {
        const char* name;
        std::string path;
    };
    const Output outputs[] = {{"H.264 -> H.264", scratch + "/out.mp4"}, {"H.264 -> PNG", scratch + "/frames"}};
    for (const Output& output : outputs) {
        const auto args = [&](std::uint32_t frames) {
            return std::vector<std::string>{"--input", o.clip, "--out", output.path, "--frames", std::to_string(frames)};
        };
        const ToolRun shortRun = fastestRun(o, o.plugin, args(o.shortRun), scratch);
        const ToolRun longRun = fastestRun(o, o.plugin, args(o.longRun), scratch);
        const double frames = double(o.longRun - o.shortRun);
        // Subtracting the short run cancels start-up cost. Example: 2.0 s for 10 frames and 5.0 s
        // for 40 frames give 3000 ms / 30 = 100 ms per frame.
        const double perFrame = 1000.0 * (longRun.seconds - shortRun.seconds) / frames;
        std::printf("  %-16s %9.2f %9.2f %10.1f %9.2f %12.1f\n", output.name, shortRun.seconds, longRun.seconds,
                    perFrame, perFrame / effect, 1000.0 * (longRun.cpuSeconds - shortRun.cpuSeconds) / frames);
        std::error_code ignored;
        // The output is removed so the next run starts without it.
        fs::remove_all(output.path, ignored);
    }
    if (o.memoryFrames > 0) {
        // The queues and buffers of the tool do not depend on the effect: the
        // pass-through module stands in for it, so that a long run is short.
        // The middle run shows where the start-up (queues filling, the
        // codecs' frame pools) ends and the level holds.
        std::vector<std::uint32_t> lengths = {o.shortRun};
        // 60 is added only when it lies strictly between the two ends; the defaults give lengths
        // 10, 60 and 300.
        if (60 > o.shortRun && 60 < o.memoryFrames) lengths.push_back(60);
        lengths.push_back(o.memoryFrames);
        std::printf("\npeak resident memory of orin-render, MB, with %s:\n  %-16s",
                    fs::path(o.memoryPlugin).filename().c_str(), "frames");
        for (std::uint32_t frames : lengths) std::printf(" %8u", frames);
        std::printf(" %10s\n", "last-first");
        for (const Output& output : outputs) {
            std::printf("  %-16s", output.name);
            long first = 0, last = 0;
            for (std::uint32_t frames : lengths) {
                const ToolRun run = runTool(o, o.memoryPlugin,
                                            {"--input", o.clip, "--out", output.path, "--frames", std::to_string(frames)},
                                            scratch);
                std::printf(" %8.1f", run.maxResidentKb / 1024.0);
                std::fflush(stdout);
                // `first` is the shortest run and `last` the longest, so last-first is the growth
                // in peak memory over the extra frames.
                if (frames == lengths.front()) first = run.maxResidentKb;
                last = run.maxResidentKb;
                std::error_code ignored;
                fs::remove_all(output.path, ignored);
            }
            std::printf(" %+10.1f\n", (last - first) / 1024.0);
        }
    }
    std::printf("load average at the end: %s\n", loadAverage().c_str());
    return 0;
}

}  // namespace

int runRenderPipelineBench(const std::vector<std::string>& args) {
    // Line buffering makes each printed line appear as soon as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line as it comes: the run takes minutes
    Options o;
    if (!parseOptions(args, o)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string scratch = (fs::temp_directory_path() / "orin-render-bench-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place inside the string's buffer, which becomes the folder's
    // path.
    if (!::mkdtemp(scratch.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    // A default clip lives in the scratch folder and is removed with it.
    if (o.clip.empty()) o.clip = scratch + "/clip.mp4";
    // Stays 1 when run throws.
    int status = 1;
    try {
        status = run(o, scratch);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orin-footage-bench: %s\n", error.what());
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return status;
}

}  // namespace orin::bench
