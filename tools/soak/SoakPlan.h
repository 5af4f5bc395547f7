// What orin-soak does on each call, decided from the seed alone: which
// instance runs, in which GL context, with which viewport, input, parameter
// values, host time and beat, and which lifecycle event comes first. No GL
// here, so the plan is the same on every machine and can be tested on its
// own; the tool carries it out and checks the plugin's answers.
//
// Five slots, each holding one live instance: slots 0..3 start in context 0,
// slot 4 in context 1. The calls come in rounds that visit every slot once
// in a shuffled order, so the contexts interleave.
//
// Hostile input comes in short bursts per slot. A burst's calls send hostile
// parameter values and sometimes hostile host time or beat info; the first
// call after a burst sends the host's sane values again for every parameter
// the burst touched. Outside bursts everything sent is a value a real host
// may send (host time may still stand still, jump, step back or wrap).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orin::soak {

// SplitMix64: the same numbers on every platform and standard library (the
// <random> distributions are not), so a seed names one run everywhere.
class SoakRandom {
public:
    explicit SoakRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double unit();                                   // [0, 1)
    std::uint32_t below(std::uint32_t count);        // [0, count), count > 0
    std::int32_t between(std::int32_t lo, std::int32_t hi);  // [lo, hi]
    double uniform(double lo, double hi);            // [lo, hi)
    bool chance(double probability);

private:
    std::uint64_t state_;
};

// A parameter as the plan needs it (from the host's parameter table).
struct SoakParameter {
    std::string name;
    bool option = false;
    float minValue = 0, maxValue = 1;  // options: 0 .. count - 1
    float defaultValue = 0;
};

// A host viewport inside its framebuffer: the target is larger than the
// viewport, which sits at (x, y) counted from the bottom-left corner.
struct ViewportShape {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    std::uint32_t targetWidth = 0, targetHeight = 0;
};

// The input picture and its texture padding.
struct InputShape {
    std::uint32_t width = 0, height = 0;
    std::uint32_t padX = 0, padY = 0;
    bool luma = false;  // the opaque luma-key performer instead of the alpha-matted one
};

enum class Lifecycle {
    None,
    Resize,    // RESIZE with a new viewport (new size and aspect)
    Recreate,  // DEINSTANTIATE_GL, INSTANTIATE_GL: a fresh instance with default values
    Reinit,    // DEINSTANTIATE_GL, INSTANTIATE_GL in the same context, host values sent again
    Move,      // the same, but into the other GL context; the partner slot moves the other way
    NewContext,  // the slot's instance deinstantiated, its GL context (context 1) destroyed and
                 // created again, the instance made again there with the host's values
};
const char* lifecycleName(Lifecycle lifecycle);

struct ParameterSend {
    std::uint32_t index = 0;
    float value = 0;
    bool hostile = false;
    const char* kind = "";  // "in range", "NaN", "past the list", "restore", ...
};

enum class TimeKind { Advance, Stand, Jump, StepBack, Wrap, NaN, PlusInfinity, MinusInfinity, Negative, Huge };
const char* timeKindName(TimeKind kind);
bool isHostile(TimeKind kind);

struct SoakCall {
    std::uint64_t number = 0;  // 0-based
    std::uint32_t slot = 0;
    Lifecycle lifecycle = Lifecycle::None;
    std::uint32_t partner = 0;  // Move: the slot that goes the other way
    bool inputChanged = false;  // a new input size, padding or performer
    std::vector<ParameterSend> parameters;  // sent in this order before the frame
    double hostTime = 0;
    TimeKind timeKind = TimeKind::Advance;
    float bpm = 120, barPhase = 0;
    const char* beatKind = "steady";
    bool beatHostile = false;
    double performerTime = 0;  // the demo performer's pose
    bool hostile = false;      // any hostile value in this call
    // Calls of this slot since its last hostile one: 0 on a hostile call, 1
    // on the first sane call after a burst (which restores the values).
    std::uint64_t saneCalls = 0;
    bool debris = false;  // the host has a debris material on for this slot
};

struct SlotState {
    std::uint32_t context = 0;
    ViewportShape viewport;
    InputShape input;
    std::vector<float> values;  // the host's (sane) value of every parameter
    double hostTime = 0;        // the host's transport, before hostile values
    double frameStep = 1.0 / 30.0;
    float bpm = 120;
    double performerTime = 0;
    std::uint32_t burstLeft = 0;
    std::vector<bool> touched;  // parameters a running burst sent hostile values to
    std::uint64_t saneCalls = 1000000;  // SoakPlan::kNeverHostile
    bool debris = false;
    std::uint32_t debrisLeft = 0;
    std::uint64_t calls = 0;
};

// Whether the frame of a call must show something, so that a viewport of
// transparent black is a fault (the mark of NaN that reached a temporal
// field and stayed there) rather than a picture: the host's values are sane
// again and the whole input counts as the performer, because the input is
// the opaque luma performer and either "Scope" is "Full Frame" or the mask
// comes from the input's alpha. Elsewhere nothing may be drawn by right:
// the key may find no one in a thin strip, and "Density" may be 0.
// `scope`, `maskSource`: the parameters' indices in `slot.values`.
bool mustShowPicture(const SlotState& slot, const SoakCall& call, int scope, int maskSource);

struct SoakPlanSettings {
    std::uint64_t frames = 2000;  // calls planned; short runs get their events sooner
    double sizeScale = 1.0;
    double debrisShare = 0.1;
    // Share of viewports that are wide strips (30:1 to 60:1). The analysis
    // fields are 480 texels wide and 480 / aspect rows high (at least 16),
    // so a strip's frame costs a fraction of a 16:9 one.
    double wideShare = 0.0;
};

class SoakPlan {
public:
    static constexpr std::uint32_t kSlots = 5;
    static constexpr std::uint32_t kContexts = 2;
    // Calls after a burst during which temporal state may still carry it.
    static constexpr std::uint64_t kRecoveryCalls = 8;
    // SoakCall::saneCalls of an instance that never had a hostile call.
    static constexpr std::uint64_t kNeverHostile = 1000000;

    SoakPlan(std::uint64_t seed, std::vector<SoakParameter> parameters, const SoakPlanSettings& settings);

    // The next call; lifecycle events already changed the slots' states
    // (viewport, context, values) to what the call uses.
    SoakCall next();

    const SlotState& slot(std::uint32_t index) const { return slots_.at(index); }
    const std::vector<SoakParameter>& parameters() const { return parameters_; }
    // Index of a parameter by name, or -1.
    int parameterIndex(const std::string& name) const;

    // "call 12 slot 3 (context 0) Resize 96x72 at 5,3 in 110x80; Size=NaN (NaN, hostile) ...; time 1.2 (advance)"
    std::string describe(const SoakCall& call) const;

private:
    ViewportShape randomViewport(const ViewportShape* sameSizeAs);
    ViewportShape randomShape();
    InputShape randomInput(const ViewportShape& viewport);
    std::uint64_t nextEventAt(std::uint64_t now, std::uint64_t nominal);
    void startRound();
    void applyLifecycle(SoakCall& call);
    void chooseTime(SoakCall& call, SlotState& s, bool hostile);
    void chooseBeat(SoakCall& call, SlotState& s, bool hostile);
    void chooseParameters(SoakCall& call, SlotState& s, bool hostile, bool restoring);
    ParameterSend saneValue(std::uint32_t index);
    ParameterSend hostileValue(std::uint32_t index);
    void resetValues(SlotState& s);
    std::uint32_t nextMaterial();

    SoakRandom random_;
    std::vector<SoakParameter> parameters_;
    SoakPlanSettings settings_;
    std::vector<SlotState> slots_;
    std::vector<std::uint32_t> round_;
    std::size_t roundPosition_ = 0;
    std::uint64_t number_ = 0;
    std::uint64_t nextResize_, nextRecreate_, nextReinit_, nextNewContext_;
    std::uint64_t reinits_ = 0;
    int material_ = -1, debrisAmount_ = -1;
    std::vector<std::uint32_t> materialCycle_;
    std::size_t materialPosition_ = 0;
};

}  // namespace orin::soak
