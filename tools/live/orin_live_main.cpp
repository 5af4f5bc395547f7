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
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/OrinHost.h"
#include "tools/common/BarPhase.h"
#include "tools/common/CommandLineFlags.h"
#include "tools/common/EffectClock.h"
#include "tools/common/LookFile.h"
#include "tools/common/PluginPath.h"
#include "tools/common/StopSignals.h"
#include "tools/common/ToolError.h"
#include "tools/footage/CameraList.h"
#include "tools/live/FitViewport.h"
#include "tools/live/InputHints.h"
#include "tools/live/KeyEventQueue.h"
#include "tools/live/LiveClock.h"
#include "tools/live/LiveLooks.h"
#include "tools/live/LiveOptions.h"
#include "tools/live/LiveSource.h"
#include "tools/live/LiveWindow.h"
#include "tools/live/MessageLine.h"
#include "tools/live/OscRemote.h"
#include "tools/live/OutputNames.h"
#include "tools/live/OutputWindow.h"
#include "tools/live/ParameterControls.h"
#include "tools/live/ParameterPanel.h"
#include "tools/live/Recorder.h"

namespace {

using namespace orin::host;
using namespace orin::live;
using orin::tools::ToolError;

constexpr const char* kTitle = "Orin Petalfall \xE2\x80\x94 orin-live";
// Not "orin-live": what looks for the main window by its name finds it alone.
constexpr const char* kOutputTitle = "Orin Petalfall output";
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
        if (o_.cameraWidth && (input_->source().width() != o_.cameraWidth ||
                               input_->source().height() != o_.cameraHeight))
            warn("the camera gives " + std::to_string(input_->source().width()) + "x" +
                 std::to_string(input_->source().height()) + ", not the " + std::to_string(o_.cameraWidth) + "x" +
                 std::to_string(o_.cameraHeight) + " asked (see --camera-list)");
        if (!o_.sizeGiven && (!o_.input.empty() || !o_.camera.empty())) {
            width_ = input_->source().width();
            height_ = input_->source().height();
        }

        window_ = std::make_unique<LiveWindow>(kTitle, width_, height_, o_.panelShown ? kPanelWidth : 0,
                                               o_.fullscreen);
        auto context = std::make_unique<WindowGLContext>(window_->handle());
        context_ = context->handle();
        gl_ = GLContext::adopt(std::move(context));
        orin::tools::useEffectClock(o_.wallClock ? orin::tools::EffectClock::Wall : orin::tools::EffectClock::Host);
        host_ = PluginHost::open(pluginPath, gl_.get(), StateCheck::EveryCall);
        instance_ = host_->instantiate(width_, height_);
        if (!o_.look.empty()) {
            applyLookFile(*instance_, o_.look);
            looks_.adopt(o_.look);
        }
        for (const auto& assignment : o_.parameters) instance_->setParameterFromText(assignment.name, assignment.value);
        target_ = std::make_unique<HostFramebuffer>(width_, height_);
        readback_ = std::make_unique<PixelReadback>(width_, height_);
        panelShown_ = o_.panelShown;
        imgui_ = std::make_unique<ImGuiLayer>(window_->handle(), context_);
        panel_ = std::make_unique<ParameterPanel>(host_->parameters(), [this](std::size_t position) {
            sayValue(position);
        });
        panel_->setLookActions([this] { looks_.save(*instance_); }, [this] { looks_.reload(*instance_); });
        if (!panel_->order().empty()) selected_ = panel_->order().front();
        if (!gl_->debugLog().noErrorsSinceClear())
            throw ToolError("GL error while opening: " + issuesText(gl_->debugLog().errorTexts()));
        window_->show();
        if (o_.oscPort) startRemote();
        // After the main window, so that on a display they share the picture is on top.
        if (o_.outputDisplay >= 0) openOutputWindow(o_.outputDisplay);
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
            if (pollEvents(clock) || keys_.waiting()) redrawFrames = kRedrawFramesAfterEvent;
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

            times.status.paused = clock.paused();
            times.status.recording = recorder_.active() ? recorder_.path() : std::string();
            drawWindow(times.status, clock.time());
            const bool last = quit_ || (o_.frames && frame >= o_.frames);
            if (last && !o_.screenshot.empty()) orin::media::writePng(o_.screenshot, window_->readBackBuffer());
            window_->swap();
            // The output window after the main one is swapped: the context
            // leaves the main window only between two of its frames.
            if (output_) output_->present(context_, window_->handle(), target_->framebuffer(), width_, height_);
            if (!gl_->debugLog().noErrorsSinceClear())
                throw ToolError("frame " + std::to_string(frame) +
                                ": GL error in the tool's own GL calls: " + issuesText(gl_->debugLog().errorTexts()));
            const double now = monotonicSeconds();
            // A paused stretch is no frame's time.
            if (rendering) times.add(now - previous, inputDone - started, effectDone - inputDone, now - effectDone);
            if (last) break;
            if (o_.maxFps) waitUntil(started + 1.0 / o_.maxFps);
            previous = monotonicSeconds();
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
        if (!inputStart_) inputStart_ = seconds;
        const TexelBlock* texels = input_->texelsAt(seconds - *inputStart_);
        if (!texels) return;
        if (hintPending_) hintOpaqueInput(*texels);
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

    // The main window: the output beside the panel, scaled with its aspect
    // kept (bars dark grey), the panel when shown, and over the picture the
    // message line and, while recording, its indicator.
    void drawWindow(const PanelStatus& status, double hostTime) {
        int width = 0, height = 0, drawableWidth = 0, drawableHeight = 0;
        window_->size(width, height);
        window_->drawableSize(drawableWidth, drawableHeight);
        const int panelWidth = panelShown_ ? panelWidthFor(width) : 0;
        const int panelPixels = width > 0 ? int(std::lround(double(panelWidth) * drawableWidth / width)) : 0;
        const ViewRect place = fitBesidePanel(width_, height_, drawableWidth, drawableHeight, panelPixels);
        drawPicture(target_->framebuffer(), width_, height_, drawableWidth, drawableHeight, place);

        for (const SDL_Event& event : keys_.takeFrame()) imgui_->feed(event);
        imgui_->hideCursor(output_ && SDL_GetMouseFocus() == output_->handle());
        imgui_->beginFrame();
        if (panelShown_) panel_->draw(*instance_, selected_, status, float(panelWidth));
        const OverlayArea area = overlayArea(place, width, height, drawableWidth, drawableHeight);
        messages_.draw(area);
        if (recorder_.active()) drawRecordingIndicator(area, hostTime - recordingStart_);
        imgui_->render();
    }

    // The picture's place (GL: pixels from the bottom) in ImGui's terms.
    static OverlayArea overlayArea(const ViewRect& place, int width, int height, int drawableWidth,
                                   int drawableHeight) {
        OverlayArea area;
        if (drawableWidth <= 0 || drawableHeight <= 0) return area;
        const float sx = float(width) / float(drawableWidth), sy = float(height) / float(drawableHeight);
        area.left = float(place.x) * sx;
        area.right = float(place.x + place.width) * sx;
        area.top = float(drawableHeight - place.y - place.height) * sy;
        area.bottom = float(drawableHeight - place.y) * sy;
        return area;
    }

    static void waitUntil(double when) {
        const double left = when - monotonicSeconds();
        if (left > 0) SDL_Delay(Uint32(left * 1000.0));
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
        if (remote_ && applyRemote(clock)) any = true;
        return any;
    }

    // The keyboard's events reach ImGui through the queue, one change of a
    // key a frame; a key press is the tool's at once unless a text field
    // has the keyboard. Closing the main window (or a signal) quits at
    // once, a recording completed. The output window takes no mouse.
    void handleEvent(const SDL_Event& event, LiveClock& clock) {
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) {
            const std::string path = event.drop.file ? event.drop.file : "";
            SDL_free(event.drop.file);
            if (event.type == SDL_DROPFILE) onDrop(path);
            return;
        }
        if (KeyEventQueue::queues(event)) {
            keys_.push(event);
            // A held arrow key steps on; a held toggle does not flip to and fro.
            if (event.type == SDL_KEYDOWN && !imgui_->wantsText() &&
                (!event.key.repeat || isArrow(event.key.keysym.sym)))
                onKey(event.key.keysym.sym, clock);
            return;
        }
        if (event.type == SDL_QUIT) quit_ = true;
        const bool closing = event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE;
        if (closing && event.window.windowID == window_->id()) quit_ = true;
        if (output_ && fromWindow(event) == output_->id()) {
            if (closing) closeOutputWindow();
            return;
        }
        imgui_->feed(event);
    }

    // The window an input event came from, 0 for none.
    static Uint32 fromWindow(const SDL_Event& event) {
        switch (event.type) {
            case SDL_MOUSEMOTION: return event.motion.windowID;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: return event.button.windowID;
            case SDL_MOUSEWHEEL: return event.wheel.windowID;
            case SDL_WINDOWEVENT: return event.window.windowID;
            default: return 0;
        }
    }

    static bool isArrow(SDL_Keycode key) {
        return key == SDLK_UP || key == SDLK_DOWN || key == SDLK_LEFT || key == SDLK_RIGHT;
    }

    void onKey(SDL_Keycode key, LiveClock& clock) {
        if (key != SDLK_q) quitAsked_ = false;
        switch (key) {
            case SDLK_ESCAPE: window_->setFullscreen(false); break;  // never quits: a show goes on
            case SDLK_q: askToQuit(); break;
            case SDLK_UP:
            case SDLK_DOWN: moveSelection(key == SDLK_DOWN ? 1 : -1); break;
            case SDLK_LEFT:
            case SDLK_RIGHT: stepSelected(key == SDLK_RIGHT ? 1 : -1); break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER: editSelected(); break;
            case SDLK_SPACE:
                clock.togglePause(monotonicSeconds());
                messages_.say(clock.paused() ? "paused (Space goes on)" : "playing");
                break;
            case SDLK_f: window_->setFullscreen(!window_->fullscreen()); break;
            case SDLK_o: toggleOutputWindow(); break;
            case SDLK_h: panelShown_ = !panelShown_; break;
            case SDLK_p: printCommandLine(); break;
            case SDLK_s: saveOutput(); break;
            case SDLK_l: looks_.save(*instance_); break;
            case SDLK_F5: looks_.reload(*instance_); break;
            case SDLK_r:
                if (recorder_.active())
                    stopRecording();
                else
                    startRecording(clock.time());
                break;
            default: break;
        }
    }

    // Q quits; while recording it asks first, and a second Q in a row stops
    // the recording (its file completed) and quits.
    void askToQuit() {
        if (recorder_.active() && !quitAsked_) {
            quitAsked_ = true;
            messages_.warn("recording: press Q again to stop and quit");
            return;
        }
        quit_ = true;
    }

    // Up/Down walk the parameters in the panel's order, round from the last
    // to the first and back; the panel scrolls the new one into view.
    void moveSelection(int direction) {
        const std::vector<std::size_t>& order = panel_->order();
        if (order.empty()) return;
        const auto at = std::find(order.begin(), order.end(), selected_);
        const std::size_t position = at == order.end() ? 0 : std::size_t(at - order.begin());
        selected_ = order[movedSelection(position, order.size(), direction)];
        panel_->followSelection();
        sayValue(selected_);
    }

    void stepSelected(int direction) {
        const ParameterTable& table = host_->parameters();
        if (selected_ >= table.size()) return;
        const ParameterInfo& parameter = table[selected_];
        instance_->setParameter(parameter.index,
                                steppedValue(parameter, instance_->parameterValue(parameter.index), direction));
        panel_->followSelection();
        sayValue(selected_);
    }

    // Return: the selected slider becomes a text field to type a value in.
    void editSelected() {
        if (!panelShown_)
            messages_.say("H shows the panel to type a value");
        else if (!panel_->editSelected(selected_))
            messages_.say("Left and Right choose this one's value");
    }

    // "Size: 0.076" on the message line (a value as it will be, queued).
    void sayValue(std::size_t position) {
        const ParameterTable& table = host_->parameters();
        if (position >= table.size()) return;
        const ParameterInfo& parameter = table[position];
        const std::string& name = parameter.displayName.empty() ? parameter.name : parameter.displayName;
        messages_.say(name + ": " + ParameterTable::formatValue(parameter, instance_->parameterValue(parameter.index)));
    }

    // O: the picture alone on the output display, or closed again.
    void toggleOutputWindow() {
        if (output_) {
            closeOutputWindow();
            return;
        }
        const int display = o_.outputDisplay >= 0 ? o_.outputDisplay : otherDisplay();
        try {
            openOutputWindow(display);
            messages_.say("the picture on display " + std::to_string(display) + " (O closes it)");
        } catch (const std::exception& error) {
            messages_.warn(error.what());
        }
    }

    // The output window paces the frames in step with its display; the
    // main window then swaps without waiting, or every frame would wait
    // for two displays in turn.
    void openOutputWindow(int display) {
        output_ = std::make_unique<OutputWindow>(kOutputTitle, display);
        SDL_GL_SetSwapInterval(0);
    }

    void closeOutputWindow() {
        output_.reset();
        SDL_GL_SetSwapInterval(1);
        imgui_->hideCursor(false);
        messages_.say("output window closed");
    }

    // A display other than the main window's, when there is one.
    int otherDisplay() const {
        if (SDL_GetNumVideoDisplays() < 2) return 0;
        return window_->display() == 0 ? 1 : 0;
    }

    // P: the orin-render command that renders this input at this size with
    // these parameters, into a new file (H.264 needs an even size), on the
    // terminal and the message line.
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
        const std::string line = renderCommandLine(host_->parameters(), values, scene);
        std::printf("%s\n", line.c_str());
        if (o_.camera.empty()) {
            messages_.say(line);
        } else {
            const char* note = "orin-render reads no camera: record it (R) and give the recording as --input";
            std::printf("orin-live: %s\n", note);
            messages_.say(line + "\n" + note);
        }
        std::fflush(stdout);
    }

    // S: the output as it was last drawn. A failure is told and the run goes on.
    void saveOutput() {
        const std::string name = newOutputName(".png");
        try {
            orin::media::writePng(name, target_->readImage());
            say("saved " + name);
        } catch (const std::exception& error) {
            warn("cannot save " + name + ": " + error.what());
        }
    }

    // R: a recording from the frame after the host time `now`.
    void startRecording(double now) {
        const std::string name = newOutputName(".mkv");
        try {
            recorder_.start(name, width_, height_,
                            o_.fixedStep ? RecordingTiming::FixedStep : RecordingTiming::AsShown);
            recordingStart_ = now;
            say("recording to " + name + " (R stops)");
        } catch (const std::exception& error) {
            warn("cannot record to " + name + ": " + error.what());
        }
    }

    // Queues this frame's read-back and hands the previous frame's picture
    // to the recorder: the copy runs while the next frame renders.
    void record(double seconds) {
        try {
            takeRecordedFrame();
            readback_->start(*target_);
            pendingRecordSeconds_ = seconds;
        } catch (const std::exception& error) {
            warn("recording to " + recorder_.path() + " stopped: " + error.what());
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
            say("recorded " + std::to_string(frames) + " frames to " + name);
        } catch (const std::exception& error) {
            warn("recording to " + name + " failed: " + error.what());
            dropRecording();
        }
        std::fflush(stdout);
    }

    // --- Looks, inputs while running, OSC remote control ---

    // What the window tells a person: on the message line over the picture,
    // and as one "orin-live:" line on standard output (errors: standard
    // error) for the terminal and its logs.
    void say(const std::string& text) {
        std::printf("orin-live: %s\n", text.c_str());
        std::fflush(stdout);
        messages_.say(text);
    }
    void warn(const std::string& text) {
        std::fprintf(stderr, "orin-live: %s\n", text.c_str());
        messages_.warn(text);
    }

    void startRemote() {
        remote_ = std::make_unique<OscRemote>(o_.oscHost, *o_.oscPort, [] {
            // Wakes a paused window waiting for events (thread-safe in SDL).
            SDL_Event wake{};
            wake.type = SDL_USEREVENT;
            SDL_PushEvent(&wake);
        });
        say("OSC remote control on osc.udp://" + remote_->host() + ":" + std::to_string(remote_->port()) + "/");
    }

    // A look file dropped on the window is loaded; anything else becomes
    // the input.
    void onDrop(const std::string& path) {
        if (orin::tools::isLookFileName(path))
            looks_.load(*instance_, path);
        else
            switchInput(path);
    }

    // Plays another video, picture or folder from the next frame on, from
    // its start; one that cannot be opened leaves the input as it was.
    void switchInput(const std::string& path) {
        LiveOptions asked = o_;
        asked.input = path;
        asked.camera.clear();
        std::unique_ptr<orin::footage::TimedPlayback> next;
        try {
            next = openLiveSource(asked, width_, height_, o_.fixedStep);
        } catch (const std::exception& error) {
            warn("input not changed (still " + input_->source().name() + "): " + error.what());
            return;
        }
        input_ = std::move(next);
        o_.input = path;
        o_.camera.clear();
        inputStart_.reset();
        hintPending_ = true;
        say("now playing " + input_->source().name());
    }

    // Said once for each input: an opaque picture under the alpha mask.
    void hintOpaqueInput(const TexelBlock& texels) {
        hintPending_ = false;
        std::vector<float> values;
        for (std::size_t i = 0; i < host_->parameters().size(); ++i)
            values.push_back(instance_->parameterValue(std::uint32_t(i)));
        if (const auto hint = opaqueInputHint(texels, host_->parameters(), values)) say(*hint);
    }

    // What OSC messages asked for since the last frame; a message that
    // cannot be used is told and left. Whether there was any.
    bool applyRemote(LiveClock& clock) {
        const std::vector<RemoteCommand> commands = remote_->take();
        for (const RemoteCommand& command : commands) {
            switch (command.kind) {
                case RemoteCommand::Kind::Parameter: setRemoteParameter(command); break;
                case RemoteCommand::Kind::Look: looks_.load(*instance_, command.value); break;
                case RemoteCommand::Kind::Input: switchInput(command.value); break;
                case RemoteCommand::Kind::Pause:
                    if (command.flag < 0 || (command.flag == 1) != clock.paused())
                        clock.togglePause(monotonicSeconds());
                    break;
                case RemoteCommand::Kind::Record:
                    if (recorder_.active() && command.flag != 1)
                        stopRecording();
                    else if (!recorder_.active() && command.flag != 0)
                        startRecording(clock.time());
                    break;
                case RemoteCommand::Kind::Problem: warn("OSC message ignored: " + command.value); break;
            }
        }
        return !commands.empty();
    }

    void setRemoteParameter(const RemoteCommand& command) {
        const ParameterTable& table = host_->parameters();
        const ParameterInfo* parameter = table.tryFind(command.name);
        if (!parameter) {
            warn("OSC message ignored: no parameter '" + command.name + "' (orin-render --list-params lists them)");
            return;
        }
        try {
            const float value = ParameterTable::parseValue(*parameter, command.value);
            instance_->setParameter(parameter->index, value);
            const std::string& shown = parameter->displayName.empty() ? parameter->name : parameter->displayName;
            say(shown + " = " + ParameterTable::formatValue(*parameter, value));
        } catch (const std::exception& error) {
            warn("OSC message ignored: " + std::string(error.what()));
        }
    }

    LiveOptions o_;
    std::uint32_t width_ = 0, height_ = 0;
    std::size_t selected_ = 0;  // table position of the parameter the keys act on
    bool panelShown_ = true;
    bool quit_ = false;
    bool quitAsked_ = false;       // Q pressed once while recording
    double recordingStart_ = 0.0;  // host time the recording started after
    MessageLine messages_;
    KeyEventQueue keys_;
    // Destroyed in reverse: what holds GL objects before the context, the
    // context before its window (the output window before the context
    // drawn into it), the decoding worker last.
    std::unique_ptr<orin::footage::TimedPlayback> input_;
    std::unique_ptr<LiveWindow> window_;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<GLContext> gl_;
    std::unique_ptr<OutputWindow> output_;
    std::unique_ptr<PluginHost> host_;
    std::unique_ptr<PluginInstance> instance_;
    std::unique_ptr<HostFramebuffer> target_;
    std::unique_ptr<PixelReadback> readback_;
    std::optional<double> pendingRecordSeconds_;  // host time of the frame being read back for the recording
    std::optional<InputTexture> texture_;
    std::unique_ptr<ImGuiLayer> imgui_;
    std::unique_ptr<ParameterPanel> panel_;
    Recorder recorder_;
    LiveLooks looks_{[this](const std::string& text) { say(text); }, [this](const std::string& text) { warn(text); }};
    std::optional<double> inputStart_;  // host time of the current input's first frame
    bool hintPending_ = true;           // the opaque-input hint not yet considered for this input
    std::unique_ptr<OscRemote> remote_;  // stopped first: nothing it queued is used after the window goes
};

}  // namespace

int main(int argc, char** argv) {
    LiveOptions options;
    if (const auto status =
            orin::tools::parseCommandLine("orin-live", argc, argv, parseLiveOptions, liveUsage, options))
        return *status;
    if (options.cameraList) {
        std::fputs(orin::footage::describeCameras(orin::footage::listCameras()).c_str(), stdout);
        return 0;
    }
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
