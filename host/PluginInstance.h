// One live plugin instance (INSTANTIATE_GL .. DEINSTANTIATE_GL) and the
// per-frame host sequence. Made by PluginHost::instantiate.
//
// Parameter changes, time and beat are kept by the host and sent at the
// start of the next process(), as a real host does each frame:
//   SET_PARAMETER (changed values) -> SET_TIME -> SET_BEATINFO ->
//   bind target FBO + viewport -> PROCESS_OPENGL ->
//   GET_PARAMETER_EVENTS -> GET_PARAMETER_DISPLAY for every parameter.
// SET_TIME / SET_BEATINFO are sent only once set (PROCESS_OPENGL may come
// before any SET_TIME).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"

namespace orin::host {

class PluginHost;
class InputTexture;
class HostFramebuffer;

// What a host sends with a frame besides its input and target.
struct FrameSettings {
    double seconds = 0.0;  // SET_TIME
    float bpm = 120.0f;    // SET_BEATINFO
    float barPhase = 0.0f;
};

// What renderFrame does with a frame that changed the host's GL state or
// raised a GL error (its issues).
enum class StateIssues {
    Return,  // in FrameResult::issues, for the caller to report
    Throw,   // as a FrameError: the run cannot go on
};

struct FrameResult {
    bool ok = false;                   // PROCESS_OPENGL answered FF_SUCCESS
    std::uint32_t returnCode = 0;
    // State changes and GL errors found in any plugin call of this frame.
    std::vector<std::string> issues;
    std::vector<ffgl::ParamEventStruct> events;  // from GET_PARAMETER_EVENTS
};

// "PROCESS_OPENGL failed on frame 12 (answered 0xFFFFFFFF)".
std::string processFailureText(std::uint64_t frame, std::uint32_t returnCode);

class PluginInstance {
public:
    ~PluginInstance();  // deinstantiates if still live (context must be current)
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    void* id() const { return id_; }
    bool live() const { return id_ != nullptr; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    PluginHost& host() { return host_; }

    // Queue a value for the next frame. Plain values (not normalised);
    // options take the label index. Throws HostError for unknown names and
    // out-of-range values.
    void setParameter(std::uint32_t index, float value);
    void setParameter(const std::string& name, float value);
    // "Palette", "Gold" / "Body_Tint", "0.3" / "Body Tint", "0.3".
    void setParameterFromText(const std::string& name, const std::string& text);
    // Sends queued SET_PARAMETER calls now (process() does this first).
    void flushParameters();

    // The value the host believes the parameter has (last set, default, or
    // refreshed after a value event).
    float parameterValue(std::uint32_t index) const { return values_.at(index); }
    // Asks the plugin (GET_PARAMETER).
    float queryParameter(std::uint32_t index);
    // Last text GET_PARAMETER_DISPLAY gave ("" before the first frame).
    const std::string& displayText(std::uint32_t index) const { return displayTexts_.at(index); }

    void setTime(double seconds) { time_ = seconds; }
    void setBeatInfo(float bpm, float barPhase) { beat_ = ffgl::SetBeatinfoStruct{bpm, barPhase}; }

    // One host frame into `target` (its FBO becomes HostFBO, the viewport
    // covers it). Inputs may be empty (sources).
    FrameResult process(const std::vector<const InputTexture*>& inputs, HostFramebuffer& target);
    FrameResult process(const InputTexture& input, HostFramebuffer& target);
    // No input texture at all (numInputTextures 0).
    FrameResult process(HostFramebuffer& target);
    // One host frame into a part of `target`: the viewport bound for
    // PROCESS_OPENGL is `viewport` (origin and size in target pixels), as
    // when a host composes several layers in one larger framebuffer.
    FrameResult process(const std::vector<const InputTexture*>& inputs, HostFramebuffer& target,
                        const ffgl::FFGLViewportStruct& viewport);

    // SET_PARAMETER now with `value` exactly as given, however hostile (NaN,
    // infinities, values past the range, option indices past the list):
    // nothing is validated and the host's record of the value
    // (parameterValue) is left as it was. Returns the plugin's answer.
    std::uint32_t sendParameterUnchecked(std::uint32_t index, float value);

    // One host frame as the tools run it: the parameters queued, then the
    // time and beat of `settings`, then PROCESS_OPENGL into `viewport` of
    // `target` (the whole target when none is given) with `input`, or with
    // no input texture when it is null. Throws FrameError naming the frame
    // ("PROCESS_OPENGL failed on frame 12 (answered 0xFFFFFFFF)") when the
    // plugin answers anything but FF_SUCCESS, and with StateIssues::Throw
    // when the frame has issues. Frames are counted from 0 per instance.
    FrameResult renderFrame(const FrameSettings& settings, const InputTexture* input, HostFramebuffer& target,
                            StateIssues issues = StateIssues::Return,
                            const std::optional<ffgl::FFGLViewportStruct>& viewport = std::nullopt);
    // Frames renderFrame has run.
    std::uint64_t framesRendered() const { return framesRendered_; }
    // What renderFrame sends ahead of PROCESS_OPENGL, sent now: the queued
    // parameters, then SET_TIME and SET_BEATINFO. For a caller that calls
    // PROCESS_OPENGL itself to time it alone (a benchmark).
    void sendFrameSettings(const FrameSettings& settings);

    // RESIZE({0, 0, width, height}); true when the plugin accepts.
    bool resize(std::uint32_t width, std::uint32_t height);
    // RESIZE(viewport) with the host's whole viewport rectangle, origin
    // included.
    bool resize(const ffgl::FFGLViewportStruct& viewport);

    // DEINSTANTIATE_GL now; true on FF_SUCCESS. Safe to call twice.
    bool deinstantiate();

private:
    friend class PluginHost;
    PluginInstance(PluginHost& host, void* id, std::uint32_t width, std::uint32_t height);

    void sendTimeAndBeat();
    void pollEvents(std::vector<ffgl::ParamEventStruct>& events);
    void refreshDisplayTexts();

    PluginHost& host_;
    void* id_;
    std::uint32_t width_, height_;
    std::vector<float> values_;
    std::vector<bool> pending_;
    std::vector<std::string> displayTexts_;
    std::optional<double> time_;
    std::optional<ffgl::SetBeatinfoStruct> beat_;
    std::uint64_t framesRendered_ = 0;
};

}  // namespace orin::host
