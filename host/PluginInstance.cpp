/*
 * Runs one plugin instance's per-frame host sequence on top of PluginHost's checked plugMain
 * calls. Parameter values live in values_, with one pending_ flag per index. setParameter
 * validates a value and marks it, and flushParameters sends only the marked ones. process() sends
 * those, then the stored time and beat, binds the target framebuffer and viewport, calls
 * PROCESS_OPENGL, polls parameter events (which can rewrite the host's ParameterTable and
 * values_), refreshes display texts and unbinds. A frame's issues are the host issue lines added
 * since the frame began. renderFrame wraps process() with a frame counter and FrameError.
 */
#include "host/PluginInstance.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>

#include "host/HostError.h"
#include "host/HostFramebuffer.h"
#include "host/InputTexture.h"
#include "host/PluginHost.h"

namespace orin::host {

using namespace ffgl;

namespace {
// Caps how many events one poll reads, so a plugin reporting a huge count cannot make the host
// allocate that many structs; events past the cap are not read in that poll.
constexpr std::uint32_t kMaxEventsPerPoll = 4096;
}

// values_, pending_ and displayTexts_ are indexed by parameter index and sized from the same
// table; values start at the defaults and nothing is pending, so no SET_PARAMETER goes out before
// the first setParameter.
PluginInstance::PluginInstance(PluginHost& host, void* id, std::uint32_t width, std::uint32_t height)
    : host_(host), id_(id), width_(width), height_(height) {
    const auto& table = host_.parameters();
    for (const auto& p : table.all()) values_.push_back(p.defaultValue);
    pending_.assign(table.size(), false);
    displayTexts_.assign(table.size(), std::string());
}

PluginInstance::~PluginInstance() { deinstantiate(); }

bool PluginInstance::deinstantiate() {
    // A null id_ means already deinstantiated, so a second call (including the destructor's) sends
    // nothing and reports success.
    if (!id_) return true;
    const bool ok = host_.callValue(FF_DEINSTANTIATE_GL, 0, id_).UIntValue == FF_SUCCESS;
    if (!ok) host_.reportIssue("DEINSTANTIATE_GL: the plugin answered FF_FAIL");
    // Cleared even on FF_FAIL, so the destructor does not retry and process() throws from now on.
    id_ = nullptr;
    return ok;
}

void PluginInstance::setParameter(std::uint32_t index, float value) {
    // Checked against values_ before the table is indexed; validateValue throws before anything is
    // stored, so a rejected value leaves the old value and its pending flag as they were.
    if (index >= values_.size())
        throw HostError("parameter index " + std::to_string(index) + " does not exist (the plugin has " +
                        std::to_string(values_.size()) + ")");
    ParameterTable::validateValue(host_.parameters()[index], value);
    values_[index] = value;
    pending_[index] = true;
}

void PluginInstance::setParameter(const std::string& name, float value) {
    setParameter(host_.parameters().find(name).index, value);
}

void PluginInstance::setParameterFromText(const std::string& name, const std::string& text) {
    const ParameterInfo& p = host_.parameters().find(name);
    setParameter(p.index, ParameterTable::parseValue(p, text));
}

void PluginInstance::flushParameters() {
    for (std::uint32_t i = 0; i < values_.size(); ++i) {
        if (!pending_[i]) continue;
        SetParameterStruct request{};
        request.ParameterNumber = i;
        // The float travels as its bit pattern in the FFMixed integer, not as a converted number.
        request.NewParameterValue = mixedFromUInt(floatBits(values_[i]));
        if (host_.callPointer(FF_SET_PARAMETER, &request, id_).UIntValue != FF_SUCCESS)
            host_.reportIssue("SET_PARAMETER: the plugin refused " + host_.parameters()[i].name + " = " +
                              std::to_string(values_[i]));
        // Cleared even when the plugin refuses, so a refused value is reported once and not resent
        // every frame; values_ keeps the refused value.
        pending_[i] = false;
    }
}

// Touches neither values_ nor pending_, so a value queued for the same index still goes out on the
// next flush and overrides this one.
std::uint32_t PluginInstance::sendParameterUnchecked(std::uint32_t index, float value) {
    SetParameterStruct request{};
    request.ParameterNumber = index;
    request.NewParameterValue = mixedFromUInt(floatBits(value));
    return host_.callPointer(FF_SET_PARAMETER, &request, id_).UIntValue;
}

float PluginInstance::queryParameter(std::uint32_t index) {
    return floatFromBits(host_.callValue(FF_GET_PARAMETER, index, id_).UIntValue);
}

FrameResult PluginInstance::process(HostFramebuffer& target) {
    return process(std::vector<const InputTexture*>{}, target);
}

FrameResult PluginInstance::process(const InputTexture& input, HostFramebuffer& target) {
    return process(std::vector<const InputTexture*>{&input}, target);
}

FrameResult PluginInstance::process(const std::vector<const InputTexture*>& inputs, HostFramebuffer& target) {
    return process(inputs, target, FFGLViewportStruct{0, 0, target.width(), target.height()});
}

FrameResult PluginInstance::process(const std::vector<const InputTexture*>& inputs, HostFramebuffer& target,
                                    const FFGLViewportStruct& viewport) {
    if (!id_) throw HostError("process() on an instance that was deinstantiated");
    // Only the issue lines added from here on belong to this frame, including those raised by the
    // parameter, time and beat calls below.
    const std::size_t issuesBefore = host_.issues().size();
    FrameResult result;

    flushParameters();
    sendTimeAndBeat();

    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
    glViewport(GLint(viewport.x), GLint(viewport.y), GLsizei(viewport.width), GLsizei(viewport.height));

    // Every description is stored before any address is taken, because a push_back can reallocate
    // and move earlier elements; both vectors outlive the PROCESS_OPENGL call.
    std::vector<FFGLTextureStruct> textures;
    for (const InputTexture* input : inputs) textures.push_back(input->description());
    std::vector<FFGLTextureStruct*> pointers;
    for (auto& texture : textures) pointers.push_back(&texture);
    ProcessOpenGLStruct request{};
    request.numInputTextures = std::uint32_t(pointers.size());
    // No inputs gives inputTextures nullptr rather than the data() of an empty vector.
    request.inputTextures = pointers.empty() ? nullptr : pointers.data();
    request.HostFBO = target.framebuffer();
    const FFMixed answer = host_.callPointer(FF_PROCESS_OPENGL, &request, id_);
    result.returnCode = answer.UIntValue;
    result.ok = answer.UIntValue == FF_SUCCESS;

    // Events and display texts are read even when PROCESS_OPENGL failed.
    pollEvents(result.events);
    refreshDisplayTexts();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    result.issues.assign(host_.issues().begin() + std::ptrdiff_t(issuesBefore), host_.issues().end());
    return result;
}

std::string processFailureText(std::uint64_t frame, std::uint32_t returnCode) {
    char code[16];
    // Eight upper-case hex digits, e.g. 4294967295 gives "0xFFFFFFFF"; 11 characters with the
    // terminator fit the 16-byte buffer.
    std::snprintf(code, sizeof code, "0x%08X", unsigned(returnCode));
    return "PROCESS_OPENGL failed on frame " + std::to_string(frame) + " (answered " + code + ")";
}

void PluginInstance::sendFrameSettings(const FrameSettings& settings) {
    setTime(settings.seconds);
    setBeatInfo(settings.bpm, settings.barPhase);
    flushParameters();
    sendTimeAndBeat();
}

FrameResult PluginInstance::renderFrame(const FrameSettings& settings, const InputTexture* input,
                                        HostFramebuffer& target, StateIssues issues,
                                        const std::optional<FFGLViewportStruct>& viewport) {
    // Post-increment: the first frame is numbered 0, and the count advances even when the frame
    // throws.
    const std::uint64_t frame = framesRendered_++;
    setTime(settings.seconds);
    setBeatInfo(settings.bpm, settings.barPhase);
    std::vector<const InputTexture*> inputs;
    if (input) inputs.push_back(input);
    const FFGLViewportStruct whole{0, 0, target.width(), target.height()};
    FrameResult result = process(inputs, target, viewport.value_or(whole));
    // Failure is checked first, so a failed frame throws the failure text even under
    // StateIssues::Throw. With 3 issues the message ends with the first one plus " (and 2 more)".
    if (!result.ok) throw FrameError(processFailureText(frame, result.returnCode));
    if (issues == StateIssues::Throw && !result.issues.empty())
        throw FrameError("frame " + std::to_string(frame) + ": the plugin broke the host's GL state contract: " +
                         result.issues.front() +
                         (result.issues.size() > 1 ? " (and " + std::to_string(result.issues.size() - 1) + " more)"
                                                   : std::string()));
    return result;
}

void PluginInstance::sendTimeAndBeat() {
    if (time_) {
        // The plugin gets pointers to local copies, so it cannot change time_ or beat_; its
        // answers are ignored.
        double seconds = *time_;
        host_.callPointer(FF_SET_TIME, &seconds, id_);
    }
    if (beat_) {
        SetBeatinfoStruct beat = *beat_;
        host_.callPointer(FF_SET_BEATINFO, &beat, id_);
    }
}

void PluginInstance::pollEvents(std::vector<ParamEventStruct>& events) {
    // First call with zero capacity and no buffer asks only for the count; if that fails or
    // reports none, events stays as the caller passed it.
    GetParamEventsStruct countRequest{0, nullptr};
    if (host_.callPointer(FF_GET_PARAMETER_EVENTS, &countRequest, id_).UIntValue != FF_SUCCESS) return;
    if (countRequest.numEvents == 0) return;
    events.assign(std::min(countRequest.numEvents, kMaxEventsPerPoll), ParamEventStruct{});
    GetParamEventsStruct request{std::uint32_t(events.size()), events.data()};
    if (host_.callPointer(FF_GET_PARAMETER_EVENTS, &request, id_).UIntValue != FF_SUCCESS) {
        events.clear();
        return;
    }
    // The plugin may fill fewer than it announced: 10 announced and 7 reported on the second call
    // keeps 7.
    events.resize(std::min<std::size_t>(request.numEvents, events.size()));
    for (const ParamEventStruct& event : events) {
        const std::uint32_t i = event.ParameterNumber;
        if (i >= values_.size()) {
            host_.reportIssue("GET_PARAMETER_EVENTS: event for parameter " + std::to_string(i) + " that does not exist");
            continue;
        }
        ParameterInfo& p = host_.mutableParameter(i);
        if (event.eventFlags & FF_EVENT_FLAG_VISIBILITY)
            p.visible = host_.callValue(FF_GET_PARAMETER_VISIBILITY, i, id_).UIntValue != FF_FALSE;
        if (event.eventFlags & FF_EVENT_FLAG_DISPLAY_NAME)
            p.displayName = host_.readString(FF_GET_PARAM_DISPLAY_NAME, i, id_);
        // Element lists are re-read only for option parameters; the number of labels sets how many
        // values are read.
        if ((event.eventFlags & FF_EVENT_FLAG_ELEMENTS) && p.isOption()) {
            p.elementLabels = host_.readElementLabels(i, id_);
            p.elementValues = host_.readElementValues(i, p.elementLabels.size(), id_);
        }
        // The refreshed value is stored without a pending flag, so it is not sent back to the
        // plugin.
        if (event.eventFlags & FF_EVENT_FLAG_VALUE) values_[i] = queryParameter(i);
    }
}

void PluginInstance::refreshDisplayTexts() {
    for (std::uint32_t i = 0; i < displayTexts_.size(); ++i)
        displayTexts_[i] = host_.readCString(FF_GET_PARAMETER_DISPLAY, i, id_);
}

bool PluginInstance::resize(std::uint32_t width, std::uint32_t height) {
    return resize(FFGLViewportStruct{0, 0, width, height});
}

bool PluginInstance::resize(const FFGLViewportStruct& viewport) {
    const bool ok = host_.callPointer(FF_RESIZE, &viewport, id_).UIntValue == FF_SUCCESS;
    // Size is kept only when the plugin accepts; the viewport origin is not stored.
    if (ok) {
        width_ = viewport.width;
        height_ = viewport.height;
    }
    return ok;
}

}  // namespace orin::host
