// orin-render: renders frames of the effect through the headless host over
// footage (a video, still pictures) or the built-in performer, and writes
// them as PNG files or a video file. Everything that can be checked (command
// line, input files, plugin, parameters, encoder, output place) is checked
// before the first frame is rendered.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/OrinHost.h"
#include "tools/common/BarPhase.h"
#include "tools/common/CommandLineFlags.h"
#include "tools/common/EffectClock.h"
#include "tools/common/LookFile.h"
#include "tools/common/PluginPath.h"
#include "tools/common/StopSignals.h"
#include "tools/common/ToolError.h"
#include "tools/footage/BackgroundSink.h"
#include "tools/footage/DecodeAhead.h"
#include "tools/footage/FrameSink.h"
#include "tools/footage/FrameSource.h"
#include "tools/render/ProgressLine.h"
#include "tools/render/RenderOptions.h"

namespace {

using namespace orin::footage;
using namespace orin::host;
using namespace orin::render;
using orin::tools::ToolError;

constexpr std::size_t kMaxWarnings = 10;

using orin::tools::stopSignal;

class Interrupted : public std::runtime_error {
public:
    explicit Interrupted(int signal)
        : std::runtime_error("interrupted by " + orin::tools::signalName(signal)), signal(signal) {}
    int signal;
};

// Texels of padding right of and above a picture of this size, as the
// options ask for.
std::pair<std::uint32_t, std::uint32_t> paddingFor(const Padding& padding, std::uint32_t width,
                                                   std::uint32_t height) {
    switch (padding.mode) {
        case Padding::Mode::PowerOfTwo:
            return {InputTexture::powerOfTwoPadding(width), InputTexture::powerOfTwoPadding(height)};
        case Padding::Mode::Texels: return {padding.texels, padding.texels};
        case Padding::Mode::None: break;
    }
    return {0, 0};
}

void printParameters(const PluginHost& host) {
    const PluginInfo& info = host.info();
    std::printf("%s (%s) %u.%u, API %u.%u\n", info.name.c_str(), info.uniqueId.c_str(), info.pluginMajor,
                info.pluginMinor, info.apiMajor, info.apiMinor);
    for (const ParameterInfo& p : host.parameters().all())
        std::printf("  %2u  %s\n", p.index, ParameterTable::describe(p).c_str());
}

// Prints issue lines as warnings, each distinct line once and at most
// kMaxWarnings in all.
class IssueReporter {
public:
    void report(std::size_t frame, const std::vector<std::string>& issues) {
        total_ += issues.size();
        for (const std::string& line : issues) {
            if (seen_.size() >= kMaxWarnings || !seen_.insert(line).second) continue;
            std::fprintf(stderr, "orin-render: warning: frame %zu: %s\n", frame, line.c_str());
        }
    }
    std::size_t total() const { return total_; }

private:
    std::set<std::string> seen_;
    std::size_t total_ = 0;
};

// Frames waiting at each side of the GL thread. Two are enough to keep the
// GL thread from waiting on a decoder or an encoder that is on average
// faster than the effect; more only cost memory (8 MB a frame at 1080p).
constexpr std::size_t kReadAheadFrames = 2;
constexpr std::size_t kWriteBehindFrames = 2;

struct Job {
    RenderOptions options;
    std::unique_ptr<FrameSource> source;
    std::uint32_t width = 0, height = 0;
    // Destroyed in reverse: the output (an unfinished video's temporary file
    // with it), then instance, host and context.
    std::unique_ptr<GLContext> gl;
    std::unique_ptr<PluginHost> host;
    std::unique_ptr<PluginInstance> instance;
    std::unique_ptr<BackgroundSink> output;
};

// The values a look file names; the others stay at their defaults.
void applyLook(PluginInstance& instance, const ParameterTable& table, const std::string& path) {
    for (const orin::tools::LookValue& set : orin::tools::readLookFile(path, table))
        instance.setParameter(set.index, set.value);
}

// Everything before the first frame. Throws.
void prepare(Job& job) {
    RenderOptions& o = job.options;
    job.width = o.width;
    job.height = o.height;
    if (!o.listParameters) {
        FootageRequest request;
        request.input = o.input;
        request.demo = o.demo;
        request.width = o.width;
        request.height = o.height;
        request.frames = o.frames;
        // Without --frames a video gives all its frames.
        request.videoFrames = o.framesGiven ? o.frames : kEndless;
        request.fps = o.fps;
        request.videoAtFps = o.fpsGiven;
        // A damaged or cut video is refused before anything is written.
        request.checkWholeFile = true;
        request.keepGoingOnDamage = o.keepGoing;
        request.maxPictureBytes = o.maxPictureBytes;
        job.source = openFrameSource(request);
        if (!o.input.empty() && !o.sizeGiven) {
            job.width = job.source->width();
            job.height = job.source->height();
        }
    }
    const std::string pluginPath = orin::tools::resolvePlugin(o.pluginPath);
    orin::tools::useEffectClock(o.wallClock ? orin::tools::EffectClock::Wall : orin::tools::EffectClock::Host);
    job.gl = GLContext::create();
    job.host = PluginHost::open(pluginPath, job.gl.get(), StateCheck::EveryCall);
    job.instance = job.host->instantiate(job.width, job.height);
    if (o.listParameters) return;
    if (!o.look.empty()) applyLook(*job.instance, job.host->parameters(), o.look);
    for (const ParameterAssignment& assignment : o.parameters)
        job.instance->setParameterFromText(assignment.name, assignment.value);
    SinkSettings sink;
    sink.out = o.outDir;
    sink.width = job.width;
    sink.height = job.height;
    sink.frameCount = job.source->frameCount();
    sink.timeBase = job.source->timeBase();
    sink.frameRate = job.source->frameRate();
    sink.background = o.background;
    job.output = std::make_unique<BackgroundSink>(openFrameSink(sink), kWriteBehindFrames);
}

// Renders all frames; throws on the first failure, when the output's
// written() tells how far it got. Decoding (with the texels prepared for
// upload) runs on a thread ahead of the GL thread and writing (with the
// encoder's conversion, the encoding or the PNG compression) on a thread
// behind it; each frame is read back while the next renders. A failure on
// either thread stops the run as one on the GL thread does.
void render(Job& job, ProgressLine& progress) {
    const RenderOptions& o = job.options;
    HostFramebuffer target(job.width, job.height);
    PixelReadback readback(job.width, job.height);
    std::optional<InputTexture> texture;
    IssueReporter issues;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
    std::size_t total = job.source->frameCount();

    BackgroundSink& output = *job.output;
    const auto [padX, padY] = paddingFor(o.padding, job.source->width(), job.source->height());
    DecodeAhead input(*job.source, kReadAheadFrames, padX, padY);

    // The frame whose read-back is pending, sent to the output once the
    // next frame is on its way.
    std::optional<OutputFrame> pending;
    const auto sendPending = [&] {
        if (!pending) return;
        pending->picture = readback.finish();
        output.write(std::move(*pending));
        pending.reset();
    };
    // A stop signal closes both queues at once: the GL thread waiting for
    // room behind it or for a frame ahead of it returns, and so does a
    // worker waiting on the GL thread; the loop then stops at the frame
    // boundary. Declared after both, so it is gone before they are.
    const orin::tools::OnStop closeQueues([&] {
        input.close();
        output.close();
    });
    const StateIssues onIssues = o.strict ? StateIssues::Throw : StateIssues::Return;
    std::size_t rendered = 0;
    try {
        ReadyFrame next;
        for (std::size_t frame = 0;; ++frame) {
            if (stopSignal()) throw Interrupted(stopSignal());
            if (!input.next(next)) break;
            if (!texture)
                texture = InputTexture::fromTexels(next.texels);
            else
                texture->update(next.texels);

            target.clear(0, 0, 0, 0);
            const FrameSettings settings{next.seconds, float(o.bpm), orin::tools::barPhase(next.seconds, o.bpm)};
            const FrameResult result = job.instance->renderFrame(settings, &*texture, target, onIssues);
            if (!result.issues.empty()) {
                progress.end();  // a warning starts on a line of its own
                issues.report(frame, result.issues);
            }
            // The previous frame's read-back, queued before this frame was
            // sent, has had this frame's rendering to complete: it is taken
            // now, and then this frame's is queued.
            sendPending();
            readback.start(target);
            pending = OutputFrame{frame, orin::media::Image(), next.ticks};
            ++rendered;
            // A video may hold more frames than its packets counted.
            total = std::max(total, rendered);
            progress.update(rendered, total, elapsed());
        }
        sendPending();
        if (stopSignal()) throw Interrupted(stopSignal());
        if (rendered == 0) throw ToolError("the input gave no frame to render");
        output.finish();
    } catch (...) {
        // Rendered frames a folder has not taken yet are written before the
        // run stops, as they would have been one after the other; a video
        // is thrown away whole, so its queue is not.
        input.close();
        if (output.sink().keepsFramesOnFailure()) {
            try {
                sendPending();
            } catch (...) {
                // The first failure is the one reported.
            }
        }
        output.abandon();
        throw;
    }
    progress.end();

    const double seconds = elapsed();
    if (!o.quiet)
        std::printf("wrote %zu frames (%ux%u) to %s in %.2f s: %.1f ms per frame on average\n", output.written(),
                    job.width, job.height, output.sink().description().c_str(), seconds,
                    1000.0 * seconds / double(output.written()));
    // Rendered past with --keep-going: the frames whose input was damaged.
    const std::vector<std::string> damage = job.source->damage();
    if (!damage.empty()) {
        std::fprintf(stderr, "orin-render: warning: %s has %zu damaged frames, rendered as decoded:\n",
                     job.source->name().c_str(), damage.size());
        for (const std::string& line : damage) std::fprintf(stderr, "  %s\n", line.c_str());
    }
    if (issues.total())
        std::fprintf(stderr,
                     "orin-render: warning: %zu GL state changes or GL errors in plugin calls (--strict makes "
                     "them fatal)\n",
                     issues.total());
}

}  // namespace

int main(int argc, char** argv) {
    Job job;
    if (const auto status =
            orin::tools::parseCommandLine("orin-render", argc, argv, parseRenderOptions, renderUsage, job.options))
        return *status;

    // Before any thread starts: they all inherit the blocked stop signals.
    orin::tools::catchStopSignals("orin-render");
    try {
        prepare(job);
    } catch (const ParameterError& error) {
        // A --param the plugin does not take is a command-line mistake.
        orin::tools::reportOnce(std::string("orin-render: ") + error.what() + " (see --list-params)");
        return 2;
    } catch (const std::exception& error) {
        const int signal = stopSignal();
        orin::tools::reportOnce(std::string("orin-render: error: ") +
                                (signal ? "interrupted by " + orin::tools::signalName(signal) : error.what()));
        return signal ? 128 + signal : 1;
    }
    if (job.options.listParameters) {
        printParameters(*job.host);
        return 0;
    }

    ProgressLine progress(ProgressLine::modeFor(job.options.quiet));
    int status = 0;
    try {
        render(job, progress);
    } catch (const std::exception& error) {
        progress.end();
        std::fflush(stdout);
        // A video file is removed with the sink; frames in a folder stay.
        const std::string outcome =
            job.output->sink().keepsFramesOnFailure()
                ? std::to_string(job.output->written()) + " of " + std::to_string(job.source->frameCount()) +
                      " frames written to " + job.options.outDir
                : "no video written to " + job.options.outDir;
        // After a stop signal, whatever failed on the way out (the closed
        // output refusing to complete) is the stop's doing.
        const int signal = stopSignal();
        const std::string cause = signal ? "interrupted by " + orin::tools::signalName(signal) : error.what();
        orin::tools::reportOnce("orin-render: error: " + cause + "; " + outcome);
        status = signal ? 128 + signal : 1;
    }
    // A summary or progress that could not be written (standard output a
    // closed pipe) is a failure too, reported once; the output stays.
    if (status == 0 && std::fflush(stdout) != 0) {
        orin::tools::reportOnce(std::string("orin-render: error: cannot write to standard output: ") +
                                std::strerror(errno));
        status = 1;
    }
    // The output (and with it an unfinished video's temporary file) goes
    // before the GL objects; both before exit. Joining a worker stuck in a
    // read or write would never end: the process is ended after a while.
    orin::tools::endProcessWithin(status);
    job.output.reset();
    return status;
}
