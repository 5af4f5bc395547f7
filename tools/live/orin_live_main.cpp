// orin-live: the effect live in a window, with a parameter panel, over a
// camera, a video, still pictures or the built-in performer. The plugin is
// driven through the host library as orin-render drives it (same call
// order, the GL state checked around every plugin call), into an offscreen
// host framebuffer that the window shows scaled to fit. A broken state
// contract or a GL error ends the run with exit status 1: a live tool must
// not hide what a VJ host would suffer.
#include <GL/glew.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/OrinHost.h"
#include "tools/common/BarPhase.h"
#include "tools/common/CommandLineFlags.h"
#include "tools/common/EffectClock.h"
#include "tools/common/PluginPath.h"
#include "tools/common/StopSignals.h"
#include "tools/common/ToolError.h"
#include "tools/live/FitViewport.h"
#include "tools/live/LiveClock.h"
#include "tools/live/LiveOptions.h"
#include "tools/live/LiveSource.h"
#include "tools/live/LiveWindow.h"
#include "tools/live/OutputNames.h"
#include "tools/live/ParameterControls.h"
#include "tools/live/ParameterPanel.h"
#include "tools/live/Recorder.h"

namespace {

using namespace orin::host;
using namespace orin::live;
using orin::tools::ToolError;

constexpr const char* kTitle = "Orin Petalfall \xE2\x80\x94 orin-live";
constexpr std::uint32_t kDefaultWidth = 960, kDefaultHeight = 540;

// Paused, the window waits this long at most for an event between two
// looks at the clock, and is drawn again only for a few frames after
// something happened: a paused window costs next to no CPU.
constexpr int kPausedWaitMilliseconds = 250;
constexpr int kRedrawFramesAfterEvent = 3;

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Frame rate and milliseconds shown in the panel, averaged over about half a
// second so the numbers can be read, and the whole run's totals for the
// line printed at the end: where a frame's time goes.
class FrameTimes {
public:
    // One frame: from the previous frame's end to this one's, of which the
    // input (next picture and its upload), the effect (the plugin's frame
    // call with the host's checks) and the window (output, panel, swap).
    void add(double frameSeconds, double inputSeconds, double effectSeconds, double windowSeconds) {
        sum_ += frameSeconds;
        effectSum_ += effectSeconds;
        ++count_;
        total_.frames += 1;
        total_.seconds += frameSeconds;
        total_.input += inputSeconds;
        total_.effect += effectSeconds;
        total_.window += windowSeconds;
        if (sum_ < 0.5) return;
        status.frameMilliseconds = 1000.0 * sum_ / count_;
        status.framesPerSecond = count_ / sum_;
        status.effectMilliseconds = 1000.0 * effectSum_ / count_;
        sum_ = effectSum_ = 0.0;
        count_ = 0;
    }

    // "120 frames in 30.0 s, 4.0 a second; per frame 9.1 ms input, ..."
    std::string summary() const {
        const double n = std::max(total_.frames, 1.0);
        char text[200];
        std::snprintf(text, sizeof text,
                      "%.0f frames in %.1f s, %.2f a second; per frame %.1f ms input, %.1f ms effect, %.1f ms window",
                      total_.frames, total_.seconds, total_.seconds > 0 ? total_.frames / total_.seconds : 0.0,
                      1000.0 * total_.input / n, 1000.0 * total_.effect / n, 1000.0 * total_.window / n);
        return text;
    }

    PanelStatus status;

private:
    struct Totals {
        double frames = 0, seconds = 0, input = 0, effect = 0, window = 0;
    };
    double sum_ = 0.0, effectSum_ = 0.0;
    int count_ = 0;
    Totals total_;
};

std::string issuesText(const std::vector<std::string>& issues) {
    return issues.front() +
           (issues.size() > 1 ? " (and " + std::to_string(issues.size() - 1) + " more)" : std::string());
}

class Session {
public:
    explicit Session(LiveOptions options) : o_(std::move(options)) {}

    // Everything before the first frame. Throws.
    void open() {
        const std::string pluginPath = orin::tools::resolvePlugin(o_.pluginPath);
        width_ = o_.sizeGiven ? o_.width : kDefaultWidth;
        height_ = o_.sizeGiven ? o_.height : kDefaultHeight;
        input_ = openLiveSource(o_, width_, height_, o_.fixedStep);
        if (!o_.sizeGiven && (!o_.input.empty() || !o_.camera.empty())) {
            width_ = input_->source().width();
            height_ = input_->source().height();
        }

        window_ = std::make_unique<LiveWindow>(kTitle, width_, height_, o_.fullscreen);
        auto context = std::make_unique<WindowGLContext>(window_->handle());
        const SDL_GLContext contextHandle = context->handle();
        gl_ = GLContext::adopt(std::move(context));
        orin::tools::useEffectClock(o_.wallClock ? orin::tools::EffectClock::Wall : orin::tools::EffectClock::Host);
        host_ = PluginHost::open(pluginPath, gl_.get(), StateCheck::EveryCall);
        instance_ = host_->instantiate(width_, height_);
        for (const auto& assignment : o_.parameters) instance_->setParameterFromText(assignment.name, assignment.value);
        target_ = std::make_unique<HostFramebuffer>(width_, height_);
        readback_ = std::make_unique<PixelReadback>(width_, height_);
        panelShown_ = o_.panelShown;
        panel_ = std::make_unique<ImGuiLayer>(window_->handle(), contextHandle);
        if (!gl_->debugLog().noErrorsSinceClear())
            throw ToolError("GL error while opening: " + issuesText(gl_->debugLog().errorTexts()));
        window_->show();
    }

    // Until the window is closed (exit status 0) or a stop signal comes
    // (128 + the signal).
    int run() {
        LiveClock clock(o_.fixedStep);
        FrameTimes times;
        times.status.outputWidth = width_;
        times.status.outputHeight = height_;
        double previous = monotonicSeconds();
        // Frames the effect has rendered. Paused, the effect is not called
        // (each call would move its fields on even at a standing time); the
        // window keeps showing its last picture.
        std::uint64_t frame = 0;
        int redrawFrames = kRedrawFramesAfterEvent;
        for (;;) {
            if (orin::tools::stopSignal()) break;
            if (pollEvents(clock)) redrawFrames = kRedrawFramesAfterEvent;
            const bool rendering = !clock.paused();
            if (!rendering && !quit_) {
                if (redrawFrames == 0) continue;
                --redrawFrames;
            }
            // The plugin's GL errors are reported with its calls (the frame's
            // issues); what the log holds at the end of the frame is the
            // tool's own: the upload, the clear, the output, the panel.
            gl_->debugLog().clear();
            const double started = monotonicSeconds();
            double inputDone = started, effectDone = started;
            if (rendering) {
                const double seconds = clock.advance(started);
                updateInput(seconds);
                inputDone = monotonicSeconds();
                renderEffect(seconds);
                effectDone = monotonicSeconds();
                if (recorder_.active()) record(seconds);
                ++frame;
            }

            showOutput();
            panel_->beginFrame();
            times.status.paused = clock.paused();
            times.status.recording = recorder_.active() ? recorder_.path() : std::string();
            if (panelShown_) drawParameterPanel(*instance_, host_->parameters(), selected_, times.status);
            panel_->render();
            if (!gl_->debugLog().noErrorsSinceClear())
                throw ToolError("frame " + std::to_string(frame) +
                                ": GL error in the tool's own GL calls: " + issuesText(gl_->debugLog().errorTexts()));

            const bool last = quit_ || (o_.frames && frame >= o_.frames);
            if (last && !o_.screenshot.empty()) orin::media::writePng(o_.screenshot, window_->readBackBuffer());
            window_->swap();
            const double now = monotonicSeconds();
            // A paused stretch is no frame's time.
            if (rendering) times.add(now - previous, inputDone - started, effectDone - inputDone, now - effectDone);
            previous = now;
            if (last) break;
        }
        if (const int signal = orin::tools::stopSignal()) {
            // Stopped by a signal: a recording is not completed (its queue
            // was closed with the stop), and nothing is named as finished.
            std::string message = "orin-live: error: interrupted by " + orin::tools::signalName(signal);
            if (recorder_.active()) message += "; the recording to " + recorder_.path() + " was dropped";
            dropRecording();
            orin::tools::reportOnce(message);
            return 128 + signal;
        }
        if (recorder_.active()) stopRecording();
        std::printf("orin-live: %s\n", times.summary().c_str());
        return 0;
    }

    // From the signal thread, at a stop: a frame waiting for room in the
    // recording's queue returns.
    void interrupt() { recorder_.interrupt(); }

private:
    // The source's texels for the host time into the input texture, when
    // it has new ones (a texture of another size is made anew).
    void updateInput(double seconds) {
        const TexelBlock* texels = input_->texelsAt(seconds);
        if (!texels) return;
        if (texture_ && texture_->width() == texels->width && texture_->height() == texels->height)
            texture_->update(*texels);
        else
            texture_ = InputTexture::fromTexels(*texels);
    }

    // One host frame into the target; a broken state contract or a GL error
    // ends the run.
    void renderEffect(double seconds) {
        target_->clear(0, 0, 0, 0);
        const FrameSettings settings{seconds, float(orin::tools::kDefaultBpm),
                                     orin::tools::barPhase(seconds, orin::tools::kDefaultBpm)};
        instance_->renderFrame(settings, &*texture_, *target_, StateIssues::Throw);
    }

    // The output scaled into the window with its aspect kept, bars dark grey.
    void showOutput() {
        int width = 0, height = 0;
        window_->drawableSize(width, height);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, width, height);
        const GLfloat barGrey[4] = {0.06f, 0.06f, 0.07f, 1.0f};
        glClearBufferfv(GL_COLOR, 0, barGrey);
        const ViewRect rect = fitWithAspect(width_, height_, width, height);
        if (rect.width > 0) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, target_->framebuffer());
            glBlitFramebuffer(0, 0, GLint(width_), GLint(height_), rect.x, rect.y, rect.x + rect.width,
                              rect.y + rect.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        }
    }

    // Handles the events waiting; paused, first waits a while for one.
    // Whether any came.
    bool pollEvents(LiveClock& clock) {
        SDL_Event event;
        bool any = false;
        if (clock.paused() && SDL_WaitEventTimeout(&event, kPausedWaitMilliseconds)) {
            handleEvent(event, clock);
            any = true;
        }
        while (SDL_PollEvent(&event)) {
            handleEvent(event, clock);
            any = true;
        }
        return any;
    }

    void handleEvent(const SDL_Event& event, LiveClock& clock) {
        if (panel_->handle(event)) return;
        if (event.type == SDL_QUIT) quit_ = true;
        // A held arrow key steps on; a held toggle does not flip to and fro.
        if (event.type == SDL_KEYDOWN && (!event.key.repeat || isArrow(event.key.keysym.sym)))
            onKey(event.key.keysym.sym, clock);
    }

    static bool isArrow(SDL_Keycode key) {
        return key == SDLK_UP || key == SDLK_DOWN || key == SDLK_LEFT || key == SDLK_RIGHT;
    }

    void onKey(SDL_Keycode key, LiveClock& clock) {
        const ParameterTable& table = host_->parameters();
        switch (key) {
            case SDLK_ESCAPE:
            case SDLK_q: quit_ = true; break;
            case SDLK_UP:
            case SDLK_DOWN: selected_ = movedSelection(selected_, table.size(), key == SDLK_DOWN ? 1 : -1); break;
            case SDLK_LEFT:
            case SDLK_RIGHT:
                if (selected_ < table.size()) {
                    const ParameterInfo& parameter = table[selected_];
                    const float value = instance_->parameterValue(parameter.index);
                    instance_->setParameter(parameter.index,
                                            steppedValue(parameter, value, key == SDLK_RIGHT ? 1 : -1));
                }
                break;
            case SDLK_SPACE: clock.togglePause(monotonicSeconds()); break;
            case SDLK_f: window_->toggleFullscreen(); break;
            case SDLK_h: panelShown_ = !panelShown_; break;
            case SDLK_p: printCommandLine(); break;
            case SDLK_s: saveOutput(); break;
            case SDLK_r:
                if (recorder_.active())
                    stopRecording();
                else
                    startRecording();
                break;
            default: break;
        }
    }

    // P: the orin-render command that renders this input at this size with
    // these parameters, into a new file (H.264 needs an even size).
    void printCommandLine() {
        std::vector<float> values;
        for (std::size_t i = 0; i < host_->parameters().size(); ++i)
            values.push_back(instance_->parameterValue(std::uint32_t(i)));
        RenderedScene scene;
        scene.input = o_.input;
        scene.lumaDemo = o_.input.empty() && o_.camera.empty() && o_.demo == orin::media::DemoKind::Luma;
        scene.width = width_;
        scene.height = height_;
        scene.out = newOutputName(width_ % 2 == 0 && height_ % 2 == 0 ? ".mp4" : ".mkv");
        std::printf("%s\n", renderCommandLine(host_->parameters(), values, scene).c_str());
        if (!o_.camera.empty())
            std::printf("orin-live: orin-render reads no camera: record it (R) and give the recording as --input\n");
        std::fflush(stdout);
    }

    // S: the output as it was last drawn. A failure is told and the run goes on.
    void saveOutput() {
        const std::string name = newOutputName(".png");
        try {
            orin::media::writePng(name, target_->readImage());
            std::printf("orin-live: saved %s\n", name.c_str());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "orin-live: cannot save %s: %s\n", name.c_str(), error.what());
        }
        std::fflush(stdout);
    }

    void startRecording() {
        const std::string name = newOutputName(".mkv");
        try {
            recorder_.start(name, width_, height_,
                            o_.fixedStep ? RecordingTiming::FixedStep : RecordingTiming::AsShown);
            std::printf("orin-live: recording to %s (R stops)\n", name.c_str());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "orin-live: cannot record to %s: %s\n", name.c_str(), error.what());
        }
        std::fflush(stdout);
    }

    // Queues this frame's read-back and hands the previous frame's picture
    // to the recorder: the copy runs while the next frame renders.
    void record(double seconds) {
        try {
            takeRecordedFrame();
            readback_->start(*target_);
            pendingRecordSeconds_ = seconds;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "orin-live: recording to %s stopped: %s\n", recorder_.path().c_str(), error.what());
            dropRecording();
        }
    }

    // Drops the recording with the picture still being read back for it.
    void dropRecording() noexcept {
        recorder_.drop();
        if (!pendingRecordSeconds_) return;
        pendingRecordSeconds_.reset();
        try {
            readback_->finish();
        } catch (const std::exception&) {
            // Nothing waits for that picture any more.
        }
    }

    // The pending read-back, if any, to the recorder.
    void takeRecordedFrame() {
        if (!pendingRecordSeconds_) return;
        const double seconds = *pendingRecordSeconds_;
        pendingRecordSeconds_.reset();
        orin::media::Image picture = readback_->finish();
        recorder_.add(std::move(picture), seconds);
    }

    void stopRecording() {
        const std::string name = recorder_.path();
        try {
            takeRecordedFrame();
            const std::uint64_t frames = recorder_.stop();
            std::printf("orin-live: recorded %llu frames to %s\n", static_cast<unsigned long long>(frames),
                        name.c_str());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "orin-live: recording to %s failed: %s\n", name.c_str(), error.what());
            dropRecording();
        }
        std::fflush(stdout);
    }

    LiveOptions o_;
    std::uint32_t width_ = 0, height_ = 0;
    std::size_t selected_ = 0;
    bool panelShown_ = true;
    bool quit_ = false;
    // Destroyed in reverse: what holds GL objects before the context, the
    // context before its window, the decoding worker last.
    std::unique_ptr<orin::footage::TimedPlayback> input_;
    std::unique_ptr<LiveWindow> window_;
    std::unique_ptr<GLContext> gl_;
    std::unique_ptr<PluginHost> host_;
    std::unique_ptr<PluginInstance> instance_;
    std::unique_ptr<HostFramebuffer> target_;
    std::unique_ptr<PixelReadback> readback_;
    std::optional<double> pendingRecordSeconds_;  // host time of the frame being read back for the recording
    std::optional<InputTexture> texture_;
    std::unique_ptr<ImGuiLayer> panel_;
    Recorder recorder_;
};

}  // namespace

int main(int argc, char** argv) {
    LiveOptions options;
    if (const auto status =
            orin::tools::parseCommandLine("orin-live", argc, argv, parseLiveOptions, liveUsage, options))
        return *status;
    // Before any thread starts: they all inherit the blocked stop signals.
    orin::tools::catchStopSignals("orin-live");
    int status = 0;
    // Outside the try, so that it is destroyed after the outcome is told
    // and with a bound on the wait (below).
    std::optional<Session> session;
    try {
        session.emplace(std::move(options));
        const orin::tools::OnStop interrupt([&] { session->interrupt(); });
        session->open();
        status = session->run();
    } catch (const ParameterError& error) {
        // A --param the plugin does not take is a command-line mistake.
        orin::tools::reportOnce(std::string("orin-live: ") + error.what() + " (see orin-render --list-params)");
        status = 2;
    } catch (const std::exception& error) {
        const int signal = orin::tools::stopSignal();
        orin::tools::reportOnce(std::string("orin-live: error: ") +
                                (signal ? "interrupted by " + orin::tools::signalName(signal) : error.what()));
        status = signal ? 128 + signal : 1;
    }
    // Closing the input joins its decoding thread, which may be blocked in
    // a stalled camera's or file's read: the process is ended after a while
    // rather than left hanging.
    orin::tools::endProcessWithin(status);
    session.reset();
    return status;
}
