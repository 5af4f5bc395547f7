// orin-soak: a long run of the plugin module through plugMain with the
// headless host, five instances in two GL contexts, hostile host input in
// bursts, viewports inside larger RGBA16F targets, resizes, re-creations and
// re-initialisations, all decided by SoakPlan from the seed. After every
// call it checks the host's GL state, GL errors, every output pixel and the
// parameter values read back; at the end, the GL object census of each
// context. The last line sums the run up; the exit status is 0 only when
// every failure count is 0.
//
// A signal (a crash inside the plugin) prints the call and step that was
// running, with the values the host had just sent, before the process dies.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <GL/glew.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/OrinHost.h"
#include "tools/common/CommandLineFlags.h"
#include "tools/common/EffectClock.h"
#include "tools/common/PluginPath.h"
#include "tools/soak/SoakOptions.h"
#include "tools/soak/SoakPixelCheck.h"
#include "tools/soak/SoakPlan.h"

namespace {

using namespace orin::host;
using namespace orin::media;
using namespace orin::soak;
using Clock = std::chrono::steady_clock;

// ---- what was running, for a crash report ---------------------------------

char gStep[4096] = "starting up";
// Rewritten before each call by step(), with its trailing newline included, so the signal handler
// can write it without building any text.
char gRepeat[512] = "";  // the command line that repeats the run up to the current call

// Anything longer than 4095 characters is cut off; snprintf always ends gStep with a terminating
// zero.
void setStep(const std::string& text) {
    std::snprintf(gStep, sizeof gStep, "%s", text.c_str());
}

// Writes the signal's name, the step that was running and the repeat command to stderr, then dies
// of the same signal.
extern "C" void onFatalSignal(int signalNumber) {
    // Only async-signal-safe calls here.
    const char* name = signalNumber == SIGSEGV ? "SIGSEGV"
                       : signalNumber == SIGBUS ? "SIGBUS"
                       : signalNumber == SIGFPE ? "SIGFPE"
                       : signalNumber == SIGILL ? "SIGILL"
                                                : "SIGABRT";
    const char* head = "\norin-soak: CRASH (";
    // Each write's result goes into one variable that is never read.
    ssize_t ignored = write(STDERR_FILENO, head, std::strlen(head));
    ignored = write(STDERR_FILENO, name, std::strlen(name));
    const char* middle = ") during ";
    ignored = write(STDERR_FILENO, middle, std::strlen(middle));
    ignored = write(STDERR_FILENO, gStep, strnlen(gStep, sizeof gStep));
    ignored = write(STDERR_FILENO, "\n", 1);
    ignored = write(STDERR_FILENO, gRepeat, strnlen(gRepeat, sizeof gRepeat));
    (void)ignored;
    // Restoring the default action before raising again makes the process end with the original
    // signal and its usual exit status, instead of coming back into this handler.
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void installCrashReport() {
    // The handlers stay in place for the whole run, including setUp and tearDown.
    for (int s : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) signal(s, onFatalSignal);
}

// A failure's kind with the numbers taken out, so that one fault found on
// many calls counts as one distinct fault.
std::string kindOf(const std::string& text) {
    // Each run of digits becomes a single '#', so "call 12, slot 3" and "call 907, slot 1" give
    // the same key "call #, slot #". A decimal like "1.25" becomes "#.#", and a minus sign stays.
    std::string key;
    bool inNumber = false;
    for (char c : text) {
        const bool digit = (c >= '0' && c <= '9');
        if (digit) {
            if (!inNumber) key += '#';
            inNumber = true;
        } else {
            inNumber = false;
            key += c;
        }
    }
    return key;
}

// One of the five live instances, with the GL objects the host made for it; all of them belong to
// the context named by `context`.
struct Slot {
    std::unique_ptr<PluginInstance> instance;
    std::unique_ptr<HostFramebuffer> target;
    std::optional<InputTexture> input;
    std::uint32_t context = 0;  // where instance, target and input live
    // Set by step() only after the call's checks, so a failure on a hostile call still points back
    // to the previous hostile call.
    std::string lastHostile;    // the plan of this slot's last hostile call
    std::uint64_t lastHostileCall = 0;
};

// frames counts every PROCESS_OPENGL attempt, including ones that threw; the seconds fields sum
// the time spent in renderFrame alone.
struct Counts {
    std::uint64_t frames = 0, debrisFrames = 0;
    std::uint64_t resizes = 0, recreations = 0, reinits = 0, moves = 0, newContexts = 0;
    std::uint64_t hostileValues = 0;  // hostile parameter values, host times and beats sent
    // Failures.
    std::uint64_t glErrors = 0, stateChanges = 0;
    std::uint64_t badPixels = 0;
    // These split frames that had bad pixels; badPixels already counts those pixels, so failures()
    // leaves these out.
    std::uint64_t badFramesHostile = 0, badFramesRecovering = 0, badFramesSettled = 0;
    std::uint64_t blankFrames = 0;  // the whole viewport transparent black where a picture must show
    std::uint64_t emptyFrames = 0;  // transparent black where that can be right (not a failure)
    std::uint64_t failedCalls = 0;  // FF_FAIL where a host expects success
    std::uint64_t readbacks = 0;    // GET_PARAMETER answers out of range or not what was set
    std::uint64_t objectsLeft = 0;
    double processSeconds = 0, debrisSeconds = 0;

    // Used only to decide whether the summary prints its bad-frame breakdown.
    std::uint64_t badFrames() const { return badFramesHostile + badFramesRecovering + badFramesSettled; }
    // Only these seven counts make the exit status 1. hostileValues, emptyFrames and the bad-frame
    // split are reported but never fail a run.
    std::uint64_t failures() const {
        return glErrors + stateChanges + badPixels + blankFrames + failedCalls + readbacks + objectsLeft;
    }
};

// Carries out a SoakPlan call by call on real GL contexts, counts failures and prints the summary.
// run() is the only entry point.
class Soak {
public:
    explicit Soak(const SoakOptions& options) : options_(options) {}
    int run();

private:
    void setUp(const std::string& pluginPath);
    void step(const SoakCall& call);
    void applyLifecycle(const SoakCall& call);
    void createInstance(std::uint32_t slotIndex, bool sendHostValues);
    void releaseInstance(std::uint32_t slotIndex);
    void makeInput(std::uint32_t slotIndex);
    void sendParameters(const SoakCall& call);
    void checkReadback(const SoakCall& call, const ParameterSend& send, std::uint32_t answer);
    void frame(const SoakCall& call);
    void collectIssues(const SoakCall* call);
    void renewContext(const SoakCall& call);
    void checkCensus(std::uint32_t context, const std::string& when);
    void tearDown();
    void fail(const SoakCall* call, const std::string& what);
    void current(std::uint32_t context);
    void printSummary(double seconds);

    const SoakOptions options_;
    // Both arrays are indexed by context number; each context has its own host and its own census
    // taken at the start.
    std::array<std::unique_ptr<GLContext>, SoakPlan::kContexts> contexts_;
    std::array<std::unique_ptr<PluginHost>, SoakPlan::kContexts> hosts_;
    std::array<GLObjectCensus, SoakPlan::kContexts> censusBefore_;
    std::array<Slot, SoakPlan::kSlots> slots_;
    std::unique_ptr<SoakPlan> plan_;
    // The context made current last, so that current() can skip makeCurrent when nothing changes.
    std::uint32_t currentContext_ = 0;
    Counts counts_;
    std::uint64_t failuresPrinted_ = 0;
    // Maps a kindOf key to how many failures had that key and the full text of the first one.
    std::map<std::string, std::pair<std::uint64_t, std::string>> distinct_;  // kind -> count, first report
    std::optional<std::uint64_t> firstFailedCall_;
};

void Soak::current(std::uint32_t context) {
    // Every GL call after this goes to `context`, so anything that touches a slot's objects first
    // calls current with that slot's context.
    if (context == currentContext_) return;
    contexts_[context]->makeCurrent();
    currentContext_ = context;
}

// A null call marks a failure outside a planned call, such as set-up, census or teardown. It gets
// no call prefix and does not set firstFailedCall_.
void Soak::fail(const SoakCall* call, const std::string& what) {
    std::string report = call ? "call " + std::to_string(call->number) + ", slot " + std::to_string(call->slot) +
                                    " (context " + std::to_string(plan_->slot(call->slot).context) + "): " + what
                              : what;
    if (call && !firstFailedCall_) firstFailedCall_ = call->number;
    const std::string kind = kindOf(what);
    // try_emplace keeps the first report of a kind; later failures only raise its count.
    auto [entry, isNew] = distinct_.try_emplace(kind, 0, report);
    ++entry->second.first;
    // The first few failures in detail, and the first of every other kind.
    if (failuresPrinted_ >= options_.show && !(isNew && distinct_.size() <= options_.show * 4 + 10)) return;
    ++failuresPrinted_;
    std::printf("orin-soak: FAIL %s\n", report.c_str());
    if (call) {
        std::printf("    plan: %s\n", plan_->describe(*call).c_str());
        const Slot& slot = slots_[call->slot];
        // The difference is measured in calls across all slots, not in calls of this slot.
        if (!slot.lastHostile.empty() && slot.lastHostileCall != call->number)
            std::printf("    last hostile call of this slot (%llu calls of all slots before): %s\n",
                        static_cast<unsigned long long>(call->number - slot.lastHostileCall),
                        slot.lastHostile.c_str());
    }
    std::fflush(stdout);
}

void Soak::setUp(const std::string& pluginPath) {
    // Each context gets its own opened module, and its census baseline is taken before any
    // instance exists, so checkCensus measures only what the instances leave behind.
    for (std::uint32_t c = 0; c < SoakPlan::kContexts; ++c) {
        setStep("creating GL context " + std::to_string(c));
        contexts_[c] = GLContext::create();
        // currentContext_ is set directly here and current() is not used, so the module opens and
        // the census is taken with currentContext_ naming context c.
        currentContext_ = c;
        setStep("opening the module in context " + std::to_string(c));
        hosts_[c] = PluginHost::open(pluginPath, contexts_[c].get(), StateCheck::EveryCall);
        censusBefore_[c] = GLObjectCensus::take();
    }
    std::vector<SoakParameter> parameters;
    // The plan's parameter table comes from context 0's host and is used for both contexts.
    for (const ParameterInfo& p : hosts_[0]->parameters().all())
        parameters.push_back(SoakParameter{p.name, p.isOption(), p.minValue, p.maxValue, p.defaultValue});
    SoakPlanSettings settings;
    settings.frames = options_.frames;
    settings.sizeScale = options_.sizeScale;
    settings.debrisShare = options_.debrisShare;
    settings.wideShare = options_.wideShare;
    plan_ = std::make_unique<SoakPlan>(options_.seed, parameters, settings);
    // Initial instances get no host values, so they start from the plugin's defaults; the plan's
    // saneCalls starts at kNeverHostile for them.
    for (std::uint32_t i = 0; i < SoakPlan::kSlots; ++i) createInstance(i, false);
    // Any GL error or state change reported during set-up is charged here as a failure without a
    // call.
    collectIssues(nullptr);
}

// Builds the slot from the plan's current state of that slot. This state already has its new
// context, viewport and input when a lifecycle event runs, so the slot moves to state.context.
void Soak::createInstance(std::uint32_t slotIndex, bool sendHostValues) {
    Slot& slot = slots_[slotIndex];
    const SlotState& state = plan_->slot(slotIndex);
    slot.context = state.context;
    current(slot.context);
    const ViewportShape& v = state.viewport;
    setStep("INSTANTIATE_GL " + std::to_string(v.width) + "x" + std::to_string(v.height) + " for slot " +
            std::to_string(slotIndex) + " in context " + std::to_string(slot.context));
    slot.instance = hosts_[slot.context]->instantiate(v.width, v.height);
    // The host's viewport has an origin; tell the plugin the whole rectangle.
    if (v.x || v.y) {
        if (!slot.instance->resize(ffgl::FFGLViewportStruct{v.x, v.y, v.width, v.height})) {
            ++counts_.failedCalls;
            fail(nullptr, "RESIZE after INSTANTIATE_GL answered FF_FAIL for slot " + std::to_string(slotIndex));
        }
    }
    // The target is the larger framebuffer the viewport sits in; frame() checks the pixels outside
    // the viewport as well.
    slot.target = std::make_unique<HostFramebuffer>(v.targetWidth, v.targetHeight, TargetFormat::RGBA16F);
    makeInput(slotIndex);
    // Reinit, Move and NewContext send every host value again; Recreate leaves the defaults.
    if (sendHostValues) {
        for (std::uint32_t i = 0; i < state.values.size(); ++i) {
            if (slot.instance->sendParameterUnchecked(i, state.values[i]) != ffgl::FF_SUCCESS) {
                ++counts_.failedCalls;
                fail(nullptr, "SET_PARAMETER refused the host's value " + plan_->parameters()[i].name + "=" +
                                  std::to_string(state.values[i]) + " on a new instance");
            }
        }
    }
}

// Uses slot.context, the context the instance was made in, not the plan's state. Because of this,
// a Move can release an instance in its old context even after the plan has switched it.
void Soak::releaseInstance(std::uint32_t slotIndex) {
    Slot& slot = slots_[slotIndex];
    current(slot.context);
    setStep("DEINSTANTIATE_GL of slot " + std::to_string(slotIndex) + " in context " + std::to_string(slot.context));
    // Releasing a slot that has no instance is a no-op apart from the resets, so tearDown can call
    // this for every slot.
    if (slot.instance && !slot.instance->deinstantiate()) ++counts_.failedCalls;
    slot.instance.reset();
    slot.target.reset();
    slot.input.reset();
}

void Soak::makeInput(std::uint32_t slotIndex) {
    Slot& slot = slots_[slotIndex];
    const InputShape& in = plan_->slot(slotIndex).input;
    // The demo picture's pose comes from the plan's performerTime for this slot. Alpha or luma
    // follows the plan's performer choice.
    const Image picture = makeDemoFrame(in.width, in.height, plan_->slot(slotIndex).performerTime,
                                        in.luma ? DemoKind::Luma : DemoKind::Alpha);
    // The old texture is dropped before the new one is made.
    slot.input.reset();
    slot.input = InputTexture::fromImage(picture, in.padX, in.padY);
}

// By this point the plan has already applied the event to its slot state; this carries the same
// change out on the GL side.
void Soak::applyLifecycle(const SoakCall& call) {
    Slot& slot = slots_[call.slot];
    const SlotState& state = plan_->slot(call.slot);
    switch (call.lifecycle) {
        case Lifecycle::None: break;
        case Lifecycle::Resize: {
            ++counts_.resizes;
            current(slot.context);
            const ViewportShape& v = state.viewport;
            setStep("RESIZE to " + std::to_string(v.width) + "x" + std::to_string(v.height) + " at " +
                    std::to_string(v.x) + "," + std::to_string(v.y) + "; " + plan_->describe(call));
            if (!slot.instance->resize(ffgl::FFGLViewportStruct{v.x, v.y, v.width, v.height})) {
                ++counts_.failedCalls;
                fail(&call, "RESIZE answered FF_FAIL");
            }
            // The host's framebuffer is replaced to match the new target size, in the slot's
            // context; instance and input are kept.
            slot.target = std::make_unique<HostFramebuffer>(v.targetWidth, v.targetHeight, TargetFormat::RGBA16F);
            break;
        }
        case Lifecycle::Recreate:
            ++counts_.recreations;
            releaseInstance(call.slot);
            createInstance(call.slot, false);
            break;
        case Lifecycle::Reinit:
            ++counts_.reinits;
            releaseInstance(call.slot);
            createInstance(call.slot, true);
            break;
        case Lifecycle::NewContext:
            ++counts_.newContexts;
            renewContext(call);
            break;
        case Lifecycle::Move:
            // A move counts as two reinits plus one move, one for each slot.
            counts_.reinits += 2;
            ++counts_.moves;
            // Both slots are released before either is made again. Each old instance goes away in
            // its own context before the plan's swapped contexts are used by createInstance.
            releaseInstance(call.slot);
            releaseInstance(call.partner);
            createInstance(call.slot, true);
            createInstance(call.partner, true);
            break;
    }
}

// Hostile values may be refused. Sane ones must be accepted and read back exactly, and every
// answer must be finite and inside the parameter's range.
void Soak::checkReadback(const SoakCall& call, const ParameterSend& send, std::uint32_t answer) {
    const SoakParameter& p = plan_->parameters()[send.index];
    if (!send.hostile && answer != ffgl::FF_SUCCESS) {
        ++counts_.failedCalls;
        fail(&call, "SET_PARAMETER refused the in-range value " + p.name + "=" + std::to_string(send.value));
    }
    const float value = slots_[call.slot].instance->queryParameter(send.index);
    char text[256];
    // An option answers the index as the host sent it (a fractional one is
    // rounded where it is used), or 0 for a value beyond its list.
    const float highest = p.option ? p.maxValue + 1.0f : p.maxValue;
    // The negated form also treats a NaN readback as outside.
    const bool outside = p.option ? !(value >= p.minValue && value < highest) : !(value >= p.minValue && value <= highest);
    if (!std::isfinite(value) || outside) {
        ++counts_.readbacks;
        std::snprintf(text, sizeof text,
                      "GET_PARAMETER %s answers %.9g after SET_PARAMETER %.9g (%s; answered %s): outside %g..%g%s",
                      p.name.c_str(), double(value), double(send.value), send.kind,
                      answer == ffgl::FF_SUCCESS ? "success" : "fail", double(p.minValue), double(highest),
                      p.option ? " (the option list)" : "");
        fail(&call, text);
    } else if (!send.hostile && value != send.value) {
        ++counts_.readbacks;
        std::snprintf(text, sizeof text, "GET_PARAMETER %s answers %.9g after SET_PARAMETER %.9g (%s)", p.name.c_str(),
                      double(value), double(send.value), send.kind);
        fail(&call, text);
    }
}

// Parameters go out in the plan's order. Each is read back at once, so a readback failure points
// to the send that caused it.
void Soak::sendParameters(const SoakCall& call) {
    Slot& slot = slots_[call.slot];
    for (const ParameterSend& send : call.parameters) {
        const SoakParameter& p = plan_->parameters()[send.index];
        char text[160];
        std::snprintf(text, sizeof text, "SET_PARAMETER %s=%.9g (%s)", p.name.c_str(), double(send.value), send.kind);
        // The step names the exact send, so a crash inside SET_PARAMETER reports the value that
        // caused it.
        setStep(std::string(text) + "; " + plan_->describe(call));
        if (send.hostile) ++counts_.hostileValues;
        const std::uint32_t answer = slot.instance->sendParameterUnchecked(send.index, send.value);
        checkReadback(call, send, answer);
    }
}

void Soak::frame(const SoakCall& call) {
    Slot& slot = slots_[call.slot];
    const SlotState& state = plan_->slot(call.slot);
    // Hostile time and beat are counted here, not in sendParameters, because they reach the plugin
    // with the frame.
    if (isHostile(call.timeKind)) ++counts_.hostileValues;
    if (call.beatHostile) ++counts_.hostileValues;

    // A released-and-remade slot, or a new input shape, gets a fresh texture. Otherwise the same
    // texture is refilled with the next performer pose.
    if (call.inputChanged || !slot.input) {
        makeInput(call.slot);
    } else {
        const InputShape& in = state.input;
        slot.input->update(makeDemoFrame(in.width, in.height, call.performerTime,
                                         in.luma ? DemoKind::Luma : DemoKind::Alpha));
    }
    // Filling the whole target with kTargetFill lets checkPixels tell whether anything was written
    // outside the viewport.
    slot.target->clear(kTargetFill[0], kTargetFill[1], kTargetFill[2], kTargetFill[3]);

    const ViewportShape& v = state.viewport;
    setStep("PROCESS_OPENGL (with SET_TIME, SET_BEATINFO before it); " + plan_->describe(call));
    std::optional<std::string> failed;
    const auto start = Clock::now();
    // A FrameError still leads on to the readback and pixel check, so one call can report both a
    // failed frame and bad pixels.
    try {
        slot.instance->renderFrame(FrameSettings{call.hostTime, call.bpm, call.barPhase}, &*slot.input, *slot.target,
                                   StateIssues::Return, ffgl::FFGLViewportStruct{v.x, v.y, v.width, v.height});
    } catch (const FrameError& error) {
        failed = error.what();
    }
    // The timing covers renderFrame alone, not input upload or readback.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ++counts_.frames;
    counts_.processSeconds += seconds;
    if (call.debris) {
        ++counts_.debrisFrames;
        counts_.debrisSeconds += seconds;
    }
    if (failed) {
        ++counts_.failedCalls;
        fail(&call, *failed);
    }

    setStep("reading back the frame; " + plan_->describe(call));
    const std::vector<float> topFirst = slot.target->readFloats();
    // The check counts rows from the bottom, as GL does.
    std::vector<float> bottomFirst(topFirst.size());
    // Rows are targetWidth * 4 floats long, one RGBA value per texel.
    flipRows(topFirst.data(), bottomFirst.data(), std::size_t(v.targetWidth) * 4, v.targetHeight);
    const PixelRect rect{v.x, v.y, v.width, v.height};
    const PixelReport pixels = checkPixels(bottomFirst, v.targetWidth, v.targetHeight, rect);
    std::string when;
    // Labels the call as hostile, untouched since the instance was made (saneCalls at
    // kNeverHostile or above), or a count of sane calls since the last hostile one.
    if (call.hostile)
        when = "a hostile call";
    else if (call.saneCalls >= SoakPlan::kNeverHostile)
        when = "a sane call (no hostile call since the instance was made)";
    else
        when = "a sane call, " + std::to_string(call.saneCalls) + " sane calls of this slot after a hostile one";
    if (pixels.badPixels) {
        counts_.badPixels += pixels.badPixels;
        if (call.hostile)
            ++counts_.badFramesHostile;
        else if (call.saneCalls <= SoakPlan::kRecoveryCalls)
            ++counts_.badFramesRecovering;
        else
            ++counts_.badFramesSettled;
        fail(&call, "bad pixels on " + when + ": " + pixels.describe(rect));
    }
    if (pixels.blank) {
        // A blank viewport is a failure only when mustShowPicture says the input is wholly
        // performer. Otherwise it goes into emptyFrames, which never fails the run.
        if (mustShowPicture(plan_->slot(call.slot), call, plan_->parameterIndex("Scope"),
                            plan_->parameterIndex("Mask_Source"))) {
            ++counts_.blankFrames;
            fail(&call, "blank frame (the whole viewport transparent black, with an opaque input that is all "
                        "performer) on " + when);
        } else {
            ++counts_.emptyFrames;
        }
    }
}

// Both hosts are drained on every call, because a lifecycle event may have run in the other
// context.
void Soak::collectIssues(const SoakCall* call) {
    for (std::uint32_t c = 0; c < SoakPlan::kContexts; ++c) {
        PluginHost& host = *hosts_[c];
        for (const std::string& line : host.issues()) {
            // Any issue line containing "GL error" counts as a GL error; every other line counts
            // as a state change.
            if (line.find("GL error") != std::string::npos)
                ++counts_.glErrors;
            else
                ++counts_.stateChanges;
            fail(call, "context " + std::to_string(c) + ": " + line);
        }
        host.clearIssues();
    }
    // Keep the error logs short; plugin calls already took their errors.
    contexts_[currentContext_]->debugLog().clear();
}

// The order is fixed. The repeat line and step are recorded first so a crash anywhere reports this
// call. The lifecycle event comes before the sends so they reach the new instance, and issues are
// collected only after the frame.
void Soak::step(const SoakCall& call) {
    if (options_.trace) {
        std::printf("%s\n", plan_->describe(call).c_str());
        std::fflush(stdout);
    }
    setStep(plan_->describe(call));
    std::snprintf(gRepeat, sizeof gRepeat, "orin-soak: to repeat: orin-soak %s\n",
                  repeatArguments(options_, call.number).c_str());
    applyLifecycle(call);
    Slot& slot = slots_[call.slot];
    // The lifecycle event may have left another context current, for example the partner's after a
    // Move.
    current(slot.context);
    sendParameters(call);
    frame(call);
    collectIssues(&call);
    if (call.hostile) {
        slot.lastHostile = plan_->describe(call);
        slot.lastHostileCall = call.number;
    }
}

void Soak::checkCensus(std::uint32_t context, const std::string& when) {
    current(context);
    setStep("GL object census of context " + std::to_string(context) + " " + when);
    const GLObjectCensus after = GLObjectCensus::take();
    for (const std::string& leak : describeLeaks(censusBefore_[context], after)) {
        // The count is the number after the first ": " in the leak line, so "textures: 3" adds 3.
        // A line whose number reads as 0 still adds 1.
        const std::size_t count = std::size_t(std::atoll(leak.substr(leak.find(": ") + 2).c_str()));
        counts_.objectsLeft += count ? count : 1;
        fail(nullptr, "context " + std::to_string(context) + " " + when + ": " + leak);
    }
}

void Soak::renewContext(const SoakCall& call) {
    // Context 1 holds this slot's instance only: release it, check that
    // nothing of the plugin's is left in the context, destroy the context
    // and make a new one (often at the same address, so anything the plugin
    // keeps per context must not outlive the old one).
    releaseInstance(call.slot);
    collectIssues(&call);
    checkCensus(1, "before it is destroyed");
    setStep("destroying and creating GL context 1; " + plan_->describe(call));
    // The host is detached before the context is destroyed and attached to the new one afterwards.
    hosts_[1]->setContext(nullptr);
    contexts_[1].reset();
    contexts_[1] = GLContext::create();
    currentContext_ = 1;
    hosts_[1]->setContext(contexts_[1].get());
    // A new baseline is taken, so the final census of context 1 is measured against the new
    // context and not the destroyed one.
    censusBefore_[1] = GLObjectCensus::take();
    createInstance(call.slot, true);
}

void Soak::tearDown() {
    // Every instance goes first, so the census below sees only what the plugin keeps beyond its
    // instances.
    for (std::uint32_t i = 0; i < SoakPlan::kSlots; ++i) releaseInstance(i);
    collectIssues(nullptr);
    for (std::uint32_t c = 0; c < SoakPlan::kContexts; ++c) checkCensus(c, "after every instance is gone");
    for (std::uint32_t c = 0; c < SoakPlan::kContexts; ++c) {
        current(c);
        setStep("DEINITIALISE in context " + std::to_string(c));
        // Each host is closed with its own context current; the contexts themselves are destroyed
        // only after both hosts are gone.
        hosts_[c].reset();
    }
    for (std::uint32_t c = 0; c < SoakPlan::kContexts; ++c) contexts_[c].reset();
}

void Soak::printSummary(double seconds) {
    if (!distinct_.empty()) {
        std::printf("orin-soak: %zu distinct failure kinds:\n", distinct_.size());
        for (const auto& [kind, entry] : distinct_)
            std::printf("  %6llu x  first: %s\n", static_cast<unsigned long long>(entry.first), entry.second.c_str());
    }
    if (firstFailedCall_)
        std::printf("orin-soak: to repeat up to the first failed call: orin-soak %s\n",
                    repeatArguments(options_, *firstFailedCall_).c_str());
    if (counts_.badFrames())
        std::printf("orin-soak: frames with bad pixels: %llu on hostile calls, %llu within %llu sane calls after one, "
                    "%llu later\n",
                    static_cast<unsigned long long>(counts_.badFramesHostile),
                    static_cast<unsigned long long>(counts_.badFramesRecovering),
                    static_cast<unsigned long long>(SoakPlan::kRecoveryCalls),
                    static_cast<unsigned long long>(counts_.badFramesSettled));
    if (counts_.emptyFrames)
        std::printf("orin-soak: %llu frames came out transparent black where that can be right (a key that finds "
                    "no one, no flowers drawn)\n",
                    static_cast<unsigned long long>(counts_.emptyFrames));
    // The average in each group is guarded against having no frames, which would otherwise divide
    // by zero.
    const std::uint64_t plain = counts_.frames - counts_.debrisFrames;
    std::printf("orin-soak: %.1f s in all, %.2f frames/s; PROCESS_OPENGL %.1f ms on average (%.1f ms without debris "
                "over %llu frames, %.1f ms with debris over %llu)\n",
                seconds, double(counts_.frames) / seconds,
                counts_.frames ? 1000.0 * counts_.processSeconds / double(counts_.frames) : 0.0,
                plain ? 1000.0 * (counts_.processSeconds - counts_.debrisSeconds) / double(plain) : 0.0,
                static_cast<unsigned long long>(plain),
                counts_.debrisFrames ? 1000.0 * counts_.debrisSeconds / double(counts_.debrisFrames) : 0.0,
                static_cast<unsigned long long>(counts_.debrisFrames));
    std::printf(
        "orin-soak: frames %llu, instances %u, contexts %u, resizes %llu, re-creations %llu, reinits %llu, "
        "new contexts %llu, "
        "hostile values %llu, GL errors %llu, state changes %llu, bad pixels %llu, blank frames %llu, "
        "failed calls %llu, bad readbacks %llu, objects left %llu\n",
        static_cast<unsigned long long>(counts_.frames), SoakPlan::kSlots, SoakPlan::kContexts,
        static_cast<unsigned long long>(counts_.resizes), static_cast<unsigned long long>(counts_.recreations),
        static_cast<unsigned long long>(counts_.reinits), static_cast<unsigned long long>(counts_.newContexts),
        static_cast<unsigned long long>(counts_.hostileValues),
        static_cast<unsigned long long>(counts_.glErrors), static_cast<unsigned long long>(counts_.stateChanges),
        static_cast<unsigned long long>(counts_.badPixels), static_cast<unsigned long long>(counts_.blankFrames),
        static_cast<unsigned long long>(counts_.failedCalls),
        static_cast<unsigned long long>(counts_.readbacks), static_cast<unsigned long long>(counts_.objectsLeft));
    std::fflush(stdout);
}

int Soak::run() {
    std::string pluginPath;
    try {
        // A plugin path that cannot be resolved ends the run with status 1 before any GL work.
        pluginPath = orin::tools::resolvePlugin(options_.pluginPath);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orin-soak: error: %s\n", error.what());
        return 1;
    }
    // Host time drives the plugin's clock only in this mode; it also makes
    // every frame a function of what the host sent, so a seed repeats a run.
    orin::tools::useEffectClock(options_.wallClock ? orin::tools::EffectClock::Wall : orin::tools::EffectClock::Host);
    // Installed after the plugin path is resolved and before any GL or plugin call.
    installCrashReport();

    const auto start = Clock::now();
    std::uint64_t done = 0;
    try {
        setUp(pluginPath);
        std::printf("orin-soak: seed %u, %u frames, size scale %g, debris share %g, wide share %g, %s clock, %s on %s\n",
                    options_.seed, options_.frames, options_.sizeScale, options_.debrisShare, options_.wideShare,
                    options_.wallClock ? "real-time" : "host", pluginPath.c_str(), contexts_[0]->renderer().c_str());
        std::fflush(stdout);
        // `until` is a 0-based call number, so running until + 1 calls includes that call. For
        // example, until 41 plans calls 0 to 41.
        const std::uint64_t calls = options_.untilGiven ? std::uint64_t(options_.until) + 1 : options_.frames;
        for (; done < calls; ++done) {
            step(plan_->next());
            // Every options_.progress calls it prints a line; a zero setting turns this off.
            if (options_.progress && (done + 1) % options_.progress == 0) {
                const double s = std::chrono::duration<double>(Clock::now() - start).count();
                std::printf("orin-soak: %llu/%u frames, %.0f s, %.2f frames/s, %llu failures\n",
                            static_cast<unsigned long long>(done + 1), options_.frames, s, double(done + 1) / s,
                            static_cast<unsigned long long>(counts_.failures()));
                std::fflush(stdout);
            }
        }
        tearDown();
    } catch (const std::exception& e) {
        ++counts_.failedCalls;
        std::printf("orin-soak: FAIL stopped after %llu frames: %s (during %s)\n",
                    static_cast<unsigned long long>(done), e.what(), gStep);
        printSummary(std::chrono::duration<double>(Clock::now() - start).count());
        return 1;
    }
    printSummary(std::chrono::duration<double>(Clock::now() - start).count());
    return counts_.failures() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    SoakOptions options;
    // A status returned here ends the process with that status before any soak starts.
    if (const auto status = orin::tools::parseCommandLine("orin-soak", argc, argv, parseSoakOptions, soakUsage,
                                                          options))
        return *status;
    Soak soak(options);
    return soak.run();
}
