/*
 * Generates, from one seed, the whole sequence of host calls of a soak run, along with the state
 * each instance slot is in. SoakRandom supplies every random draw. SoakPlan keeps per-slot state
 * (context, viewport, input, parameter values, host time, burst and debris counters) and a global
 * schedule of lifecycle events. next() deals slots out in shuffled rounds, applies at most one
 * lifecycle event, then chooses time, beat and parameters in that order. All of these draw from
 * the one stream, so adding, removing or reordering a draw changes every later call for a given
 * seed.
 */
#include "tools/soak/SoakPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orin::soak {

// ---- SoakRandom ------------------------------------------------------------

std::uint64_t SoakRandom::next() {
    // The state moves on by a fixed odd constant on each draw and is then mixed, so each value
    // depends only on the seed and the number of draws so far.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits and scales them by 2^-53, giving a double in [0, 1) that never reaches 1.
double SoakRandom::unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }

std::uint32_t SoakRandom::below(std::uint32_t count) {
    // Multiply-shift maps the top 32 bits onto [0, count): with count 4, top bits 0xC0000000 give
    // 3. A count of 0 returns 0 without drawing, so it leaves the stream where it was.
    return count ? std::uint32_t((next() >> 32) * count >> 32) : 0;
}

std::int32_t SoakRandom::between(std::int32_t lo, std::int32_t hi) {
    // Both ends are included: between(1, 17) asks below(17) and yields 1 to 17; hi must not be
    // below lo.
    return lo + std::int32_t(below(std::uint32_t(hi - lo + 1)));
}

double SoakRandom::uniform(double lo, double hi) { return lo + (hi - lo) * unit(); }

// Since unit() is below 1, chance(1) is always true and chance(0) never is.
bool SoakRandom::chance(double probability) { return unit() < probability; }

// ---- names -----------------------------------------------------------------

const char* lifecycleName(Lifecycle lifecycle) {
    switch (lifecycle) {
        case Lifecycle::None: return "none";
        case Lifecycle::Resize: return "resize";
        case Lifecycle::Recreate: return "re-create";
        case Lifecycle::Reinit: return "re-initialise";
        case Lifecycle::Move: return "move to the other context";
        case Lifecycle::NewContext: return "new GL context";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

const char* timeKindName(TimeKind kind) {
    switch (kind) {
        case TimeKind::Advance: return "advance";
        case TimeKind::Stand: return "stands still";
        case TimeKind::Jump: return "jumps forward";
        case TimeKind::StepBack: return "steps back";
        case TimeKind::Wrap: return "near the 4096 s wrap";
        case TimeKind::NaN: return "NaN";
        case TimeKind::PlusInfinity: return "+inf";
        case TimeKind::MinusInfinity: return "-inf";
        case TimeKind::Negative: return "negative";
        case TimeKind::Huge: return "huge";
    }
    return "?";
}

// Only values that no real transport produces count as hostile; standing still, jumping, stepping
// back and the wrap are sane.
bool isHostile(TimeKind kind) {
    switch (kind) {
        case TimeKind::NaN:
        case TimeKind::PlusInfinity:
        case TimeKind::MinusInfinity:
        case TimeKind::Negative:
        case TimeKind::Huge: return true;
        default: return false;
    }
}

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Viewport sizes at size scale 1, by aspect ratio. Field passes cost
// 480 x (480 / aspect) texels per frame whatever the size, so tall shapes
// are the dear ones and are picked least.
struct Shape {
    std::uint32_t width, height;
    // Relative pick frequency in randomShape; the weights total 32, so the five 16:9 shapes
    // together come up 15 times in 32.
    std::uint32_t weight;
};
constexpr Shape kShapes[] = {
    {160, 90, 3}, {128, 72, 3}, {96, 54, 3}, {64, 36, 3}, {48, 27, 3},  // 16:9
    {96, 72, 2},  {64, 48, 2},                                           // 4:3
    {141, 60, 2}, {94, 40, 2},                                           // 2.35:1
    {144, 48, 2}, {96, 32, 2},                                           // 3:1
    {168, 72, 2},                                                        // 21:9
    {64, 64, 1},  {48, 48, 1},                                           // 1:1
    {36, 64, 1},                                                         // 9:16
};
// The starting shapes of slots 0..3: different sizes and aspect ratios.
constexpr std::uint32_t kStartShapes[] = {0, 5, 9, 13};

// Wide strips, 30:1 to 60:1: the fields' least height of 16 rows instead of
// 270 for 16:9, so a strip's frame costs about a sixteenth of the fields of
// a 16:9 one, whatever its width.
constexpr Shape kStrips[] = {
    {240, 8, 1}, {320, 8, 1}, {480, 8, 1}, {360, 12, 1}, {256, 8, 1}, {480, 16, 1},
};

std::uint32_t scaled(std::uint32_t side, double scale) {
    return std::max<std::uint32_t>(8, std::uint32_t(std::lround(side * scale)));
}

// Smallest power of two not below v: 54 gives 64; 0 and 1 give 1.
std::uint32_t nextPowerOfTwo(std::uint32_t v) {
    std::uint32_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

}  // namespace

// ---- SoakPlan --------------------------------------------------------------

SoakPlan::SoakPlan(std::uint64_t seed, std::vector<SoakParameter> parameters, const SoakPlanSettings& settings)
    : random_(seed), parameters_(std::move(parameters)), settings_(settings) {
    // -1 when the module has no such parameter; the debris and material code is then skipped.
    material_ = parameterIndex("Material");
    debrisAmount_ = parameterIndex("Debris");
    slots_.resize(kSlots);
    for (std::uint32_t i = 0; i < kSlots; ++i) {
        SlotState& s = slots_[i];
        // Only the last slot starts in the second context.
        s.context = i < kSlots - 1 ? 0 : 1;
        if (i < kSlots - 1) {
            // A slot starts as strip i with probability wideShare, otherwise as its fixed start
            // shape. Both tables are indexed by slot, so kSlots - 1 may not exceed the four
            // entries of kStartShapes.
            const Shape& shape = random_.chance(settings_.wideShare) ? kStrips[i] : kShapes[kStartShapes[i]];
            ViewportShape v;
            v.width = scaled(shape.width, settings_.sizeScale);
            v.height = scaled(shape.height, settings_.sizeScale);
            // Passing v as sameSizeAs keeps its size, so randomViewport only chooses the position
            // and the target margins.
            s.viewport = randomViewport(&v);
        } else {
            // The second context starts with the size of slot 0, so that
            // anything the plugin shares by size would be shared across
            // contexts if it were keyed wrongly.
            s.viewport = randomViewport(&slots_[0].viewport);
        }
        s.input = randomInput(s.viewport);
        resetValues(s);
        const double steps[] = {1.0 / 30, 1.0 / 60, 1.0 / 25, 1.0 / 24};
        // One of 30, 60, 25 or 24 frames per second of host time per call.
        s.frameStep = steps[random_.below(4)];
        s.hostTime = random_.uniform(0, 100);
        const float tempos[] = {120, 128, 90, 174};
        s.bpm = tempos[random_.below(4)];
        s.performerTime = random_.uniform(0, 10);
    }
    // The first events are scheduled from call 0. With --frames 2000, frames/6 is 333, the period
    // stays 250, and the first resize lands between call 188 and 312.
    nextResize_ = nextEventAt(0, 250);
    nextRecreate_ = nextEventAt(0, 400);
    nextReinit_ = nextEventAt(0, 300);
    nextNewContext_ = nextEventAt(0, 900);
}

// True only on a sane call with a luma input where both parameters exist (a negative index means
// missing) and either the scope value is below 0.5 or the mask source rounds to option 0. Example:
// a mask source of 0.4 gives int(0.9) = 0.
bool mustShowPicture(const SlotState& slot, const SoakCall& call, int scope, int maskSource) {
    if (call.hostile || !slot.input.luma || scope < 0 || maskSource < 0) return false;
    const bool fullFrame = slot.values.at(std::size_t(scope)) < 0.5f;
    const bool alphaMask = int(slot.values.at(std::size_t(maskSource)) + 0.5f) == 0;
    return fullFrame || alphaMask;
}

int SoakPlan::parameterIndex(const std::string& name) const {
    // Linear search; the first parameter with the name wins.
    for (std::size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].name == name) return int(i);
    return -1;
}

std::uint64_t SoakPlan::nextEventAt(std::uint64_t now, std::uint64_t nominal) {
    // Short runs get their events sooner, so that each kind happens a few
    // times even in a few hundred calls.
    const double period = double(std::min<std::uint64_t>(nominal, std::max<std::uint64_t>(25, settings_.frames / 6)));
    return now + std::uint64_t(std::lround(period * random_.uniform(0.75, 1.25)));
}

ViewportShape SoakPlan::randomViewport(const ViewportShape* sameSizeAs) {
    ViewportShape v;
    if (sameSizeAs) {
        v.width = sameSizeAs->width;
        v.height = sameSizeAs->height;
    } else {
        const ViewportShape shape = randomShape();
        v.width = shape.width;
        v.height = shape.height;
    }
    // Never at the framebuffer's corner: a plugin that draws at (0, 0)
    // instead of the host's viewport shows up as pixels outside it.
    v.x = std::uint32_t(random_.between(1, 17));
    v.y = std::uint32_t(random_.between(1, 13));
    // The margin can be 0, so the viewport may touch the right or top edge of the target.
    v.targetWidth = v.x + v.width + std::uint32_t(random_.between(0, 9));
    v.targetHeight = v.y + v.height + std::uint32_t(random_.between(0, 9));
    return v;
}

ViewportShape SoakPlan::randomShape() {
    ViewportShape v;
    if (random_.chance(settings_.wideShare)) {
        const Shape& strip = kStrips[random_.below(std::uint32_t(std::size(kStrips)))];
        v.width = scaled(strip.width, settings_.sizeScale);
        v.height = scaled(strip.height, settings_.sizeScale);
        return v;
    }
    // Cumulative-weight walk: a pick of 16 steps past the five 16:9 shapes (weight 15 in all),
    // leaving 1, which is below the weight 2 of the 96x72 shape, so that shape is chosen.
    std::uint32_t total = 0;
    for (const Shape& shape : kShapes) total += shape.weight;
    std::uint32_t pick = random_.below(total);
    // Only a fallback; the walk always breaks, because pick is below the total.
    const Shape* chosen = &kShapes[0];
    for (const Shape& shape : kShapes) {
        if (pick < shape.weight) {
            chosen = &shape;
            break;
        }
        pick -= shape.weight;
    }
    v.width = scaled(chosen->width, settings_.sizeScale);
    v.height = scaled(chosen->height, settings_.sizeScale);
    return v;
}

InputShape SoakPlan::randomInput(const ViewportShape& viewport) {
    InputShape in;
    const double r = random_.unit();
    // 55% of inputs match the viewport, 20% are scaled from it (without applying sizeScale again,
    // since the viewport is already scaled), and the rest take an unrelated shape.
    if (r < 0.55) {
        in.width = viewport.width;
        in.height = viewport.height;
    } else if (r < 0.75) {
        const double factors[] = {0.5, 0.75, 1.5};
        const double f = factors[random_.below(3)];
        in.width = std::max<std::uint32_t>(8, std::uint32_t(std::lround(viewport.width * f)));
        in.height = std::max<std::uint32_t>(8, std::uint32_t(std::lround(viewport.height * f)));
    } else {
        const Shape& shape = kShapes[random_.below(std::uint32_t(std::size(kShapes)))];
        in.width = scaled(shape.width, settings_.sizeScale);
        in.height = scaled(shape.height, settings_.sizeScale);
    }
    const double p = random_.unit();
    if (p < 0.5) {
        in.padX = in.padY = 0;
    } else if (p < 0.8) {
        in.padX = std::uint32_t(random_.between(0, 33));
        in.padY = std::uint32_t(random_.between(1, 33));
    } else {
        // Pads up to a power-of-two texture: a 96-pixel-wide input gets 32 columns of padding.
        in.padX = nextPowerOfTwo(in.width) - in.width;
        in.padY = nextPowerOfTwo(in.height) - in.height;
    }
    in.luma = random_.chance(0.2);
    return in;
}

// Puts a slot back to what a fresh instance gets: default values, nothing to restore, no burst,
// and saneCalls set to the kNeverHostile marker.
void SoakPlan::resetValues(SlotState& s) {
    s.values.clear();
    for (const SoakParameter& p : parameters_) s.values.push_back(p.defaultValue);
    s.touched.assign(parameters_.size(), false);
    s.burstLeft = 0;
    s.saneCalls = kNeverHostile;
    // Debris follows the default material. With debrisLeft at 0, the next sane call switches a
    // default-on material off.
    s.debris = material_ >= 0 && s.values[std::size_t(material_)] != 0;
    s.debrisLeft = 0;
}

std::uint32_t SoakPlan::nextMaterial() {
    // Labels 1 to count come from the Material parameter's maximum, cut to an integer; only called
    // when that parameter exists.
    const std::uint32_t count = std::uint32_t(parameters_[std::size_t(material_)].maxValue);  // labels 1..count
    if (materialPosition_ >= materialCycle_.size()) {
        materialCycle_.clear();
        for (std::uint32_t m = 1; m <= count; ++m) materialCycle_.push_back(m);
        // A Fisher–Yates shuffle, so each material comes up once per cycle before any comes up
        // again. A non-empty cycle also tells chooseParameters that some episode has already
        // begun.
        for (std::size_t i = materialCycle_.size(); i > 1; --i)
            std::swap(materialCycle_[i - 1], materialCycle_[random_.below(std::uint32_t(i))]);
        materialPosition_ = 0;
    }
    return materialCycle_[materialPosition_++];
}

void SoakPlan::startRound() {
    round_.clear();
    for (std::uint32_t i = 0; i < kSlots; ++i) round_.push_back(i);
    // Each round calls every slot exactly once, in shuffled order.
    for (std::size_t i = round_.size(); i > 1; --i) std::swap(round_[i - 1], round_[random_.below(std::uint32_t(i))]);
    roundPosition_ = 0;
}

void SoakPlan::applyLifecycle(SoakCall& call) {
    SlotState& s = slots_[call.slot];
    const std::uint64_t n = call.number;
    // The event counters are global and fire on whichever slot's call arrives once they are due.
    // At most one fires per call, tested in this order; an event that is also due stays due and
    // fires on a later call.
    if (n >= nextResize_) {
        nextResize_ = nextEventAt(n, 250);
        call.lifecycle = Lifecycle::Resize;
        ViewportShape old = s.viewport;
        do s.viewport = randomViewport(nullptr);
        while (s.viewport.width == old.width && s.viewport.height == old.height);
        s.input = randomInput(s.viewport);
        call.inputChanged = true;
    } else if (n >= nextRecreate_) {
        nextRecreate_ = nextEventAt(n, 400);
        call.lifecycle = Lifecycle::Recreate;
        if (random_.chance(0.5)) {
            const ViewportShape* same = nullptr;
            // A re-created context-1 slot sometimes copies the size of one of the first kSlots - 1
            // slots, so that anything shared by size across contexts gets exercised.
            if (s.context == 1 && random_.chance(0.4)) same = &slots_[random_.below(kSlots - 1)].viewport;
            s.viewport = randomViewport(same);
            s.input = randomInput(s.viewport);
            call.inputChanged = true;
        }
        // Re-creation also drops the parameter values back to their defaults.
        resetValues(s);
    } else if (n >= nextNewContext_ && s.context == 1) {
        // Waits for a call of the slot that lives in context 1.
        nextNewContext_ = nextEventAt(n, 900);
        call.lifecycle = Lifecycle::NewContext;
        // A new context keeps the slot's values but drops its burst and restore debt, as a
        // re-initialised instance would.
        s.burstLeft = 0;
        s.touched.assign(parameters_.size(), false);
        s.saneCalls = kNeverHostile;
    } else if (n >= nextReinit_) {
        nextReinit_ = nextEventAt(n, 300);
        // Every third re-initialisation (counts 2, 5, 8, …) becomes a move to the other context.
        const bool move = reinits_++ % 3 == 2;
        call.lifecycle = move ? Lifecycle::Move : Lifecycle::Reinit;
        if (move) {
            std::uint32_t partner = call.slot;
            // From context 0 the partner is the slot found in context 1. From context 1 it is a
            // random slot in context 0, and the loop ends only when such a slot exists. Swapping
            // their contexts keeps the number of slots in each context unchanged.
            if (s.context == 0) {
                for (std::uint32_t i = 0; i < kSlots; ++i)
                    if (slots_[i].context == 1) partner = i;
            } else {
                do partner = random_.below(kSlots);
                while (slots_[partner].context != 0);
            }
            call.partner = partner;
            std::swap(s.context, slots_[partner].context);
            SlotState& other = slots_[partner];
            other.burstLeft = 0;
            other.touched.assign(parameters_.size(), false);
            other.saneCalls = kNeverHostile;
        }
        // A new instance gets the host's values again: no hostile value
        // reaches it.
        s.burstLeft = 0;
        s.touched.assign(parameters_.size(), false);
        s.saneCalls = kNeverHostile;
    }
}

ParameterSend SoakPlan::saneValue(std::uint32_t index) {
    const SoakParameter& p = parameters_[index];
    ParameterSend send{index, 0, false, "in range"};
    // 10% of sane sends hit an exact range end; options otherwise get a whole index from 0 to
    // maxValue, e.g. 0 to 3 for maxValue 3.
    if (random_.chance(0.1)) {
        send.value = random_.chance(0.5) ? p.minValue : p.maxValue;
        send.kind = "range end";
    } else if (p.option) {
        send.value = float(random_.below(std::uint32_t(p.maxValue) + 1));
    } else {
        send.value = float(random_.uniform(p.minValue, p.maxValue));
    }
    return send;
}

ParameterSend SoakPlan::hostileValue(std::uint32_t index) {
    const SoakParameter& p = parameters_[index];
    ParameterSend send{index, 0, true, ""};
    const float range = p.maxValue - p.minValue;
    struct Choice {
        float value;
        const char* kind;
    };
    // Every candidate is equally likely: eight values common to all parameters, plus six for
    // options or five for plain ranges.
    std::vector<Choice> choices = {
        {kNaN, "NaN"},
        {-kNaN, "-NaN"},
        {std::numeric_limits<float>::signaling_NaN(), "signalling NaN"},
        {kInf, "+inf"},
        {-kInf, "-inf"},
        {1e30f, "+1e30"},
        {-1e30f, "-1e30"},
        {std::numeric_limits<float>::max(), "FLT_MAX"},
    };
    if (p.option) {
        // For maxValue 3 the list has indices 0 to 3, so 4 is one past the end and 11 is well past
        // it.
        const float count = p.maxValue + 1;
        choices.push_back({count, "one past the list"});
        choices.push_back({count + 7, "past the list"});
        choices.push_back({1000, "far past the list"});
        choices.push_back({-1, "index -1"});
        choices.push_back({p.maxValue - 0.5f, "between two options"});
        choices.push_back({p.maxValue + 0.49f, "just past the last option"});
    } else {
        choices.push_back({p.maxValue + 0.001f * range + 1e-4f, "just above max"});
        choices.push_back({p.maxValue + range, "above max"});
        choices.push_back({p.minValue - 0.001f * range - 1e-4f, "just below min"});
        choices.push_back({p.minValue - range, "below min"});
        // At a minimum of 0, scaling by 0.999 would give 0, which is still in range, so a tiny
        // negative subnormal is sent instead.
        choices.push_back({p.minValue == 0 ? -1e-40f : p.minValue * 0.999f, "a hair below min"});
    }
    const Choice& c = choices[random_.below(std::uint32_t(choices.size()))];
    send.value = c.value;
    send.kind = c.kind;
    return send;
}

void SoakPlan::chooseTime(SoakCall& call, SlotState& s, bool hostile) {
    // The host's own transport moves on every call; a hostile call only
    // sends a different value.
    const double r = random_.unit();
    // Of sane times, 84% advance by one frame step, 6% stand still, 4% jump ahead 1 to 600 s, 4%
    // step back (never below 0), and 2% land within 0.2 s under 4096.
    if (r < 0.84) {
        s.hostTime += s.frameStep;
        call.timeKind = TimeKind::Advance;
    } else if (r < 0.90) {
        call.timeKind = TimeKind::Stand;
    } else if (r < 0.94) {
        s.hostTime += random_.uniform(1, 600);
        call.timeKind = TimeKind::Jump;
    } else if (r < 0.98) {
        s.hostTime = std::max(0.0, s.hostTime - random_.uniform(0.05, 30));
        call.timeKind = TimeKind::StepBack;
    } else {
        s.hostTime = 4096.0 - random_.uniform(0.0, 0.2);
        call.timeKind = TimeKind::Wrap;
    }
    call.hostTime = s.hostTime;
    // A hostile time replaces only the value sent; s.hostTime keeps the transport's value, so the
    // next call carries on from it.
    if (hostile && random_.chance(0.35)) {
        const TimeKind kinds[] = {TimeKind::NaN, TimeKind::PlusInfinity, TimeKind::MinusInfinity, TimeKind::Negative,
                                  TimeKind::Huge};
        call.timeKind = kinds[random_.below(5)];
        switch (call.timeKind) {
            case TimeKind::NaN: call.hostTime = std::numeric_limits<double>::quiet_NaN(); break;
            case TimeKind::PlusInfinity: call.hostTime = std::numeric_limits<double>::infinity(); break;
            case TimeKind::MinusInfinity: call.hostTime = -std::numeric_limits<double>::infinity(); break;
            case TimeKind::Negative: call.hostTime = -random_.uniform(0.1, 1000); break;
            default: call.hostTime = random_.chance(0.5) ? 1e300 : 1e18; break;
        }
    }
}

void SoakPlan::chooseBeat(SoakCall& call, SlotState& s, bool hostile) {
    // Bars are seconds times bpm, divided by 60 and then by 4 beats: 10 s at 128 bpm is 5.333
    // bars, which gives a phase of 0.333.
    const double bars = s.hostTime * s.bpm / 60.0 / 4.0;
    call.bpm = s.bpm;
    call.barPhase = float(bars - std::floor(bars));
    call.beatKind = "steady";
    if (hostile && random_.chance(0.35)) {
        // Marks the call hostile even when its time and parameters are sane.
        call.beatHostile = true;
        switch (random_.below(7)) {
            case 0: call.bpm = kNaN; call.beatKind = "tempo NaN"; break;
            case 1: call.bpm = kInf; call.beatKind = "tempo +inf"; break;
            case 2: call.bpm = -120; call.beatKind = "tempo -120"; break;
            case 3: call.barPhase = kNaN; call.beatKind = "bar phase NaN"; break;
            case 4: call.barPhase = -0.25f; call.beatKind = "bar phase -0.25"; break;
            case 5: call.barPhase = 1.5f; call.beatKind = "bar phase 1.5"; break;
            default: call.barPhase = 1e30f; call.beatKind = "bar phase 1e30"; break;
        }
    } else if (random_.chance(0.04)) {
        // A host without a tempo source.
        call.bpm = 0;
        call.barPhase = 0;
        call.beatKind = "tempo 0";
    }
}

void SoakPlan::chooseParameters(SoakCall& call, SlotState& s, bool hostile, bool restoring) {
    const std::uint32_t count = std::uint32_t(parameters_.size());
    if (count == 0) return;
    // The restoring call first sends back the remembered value of every parameter a burst touched,
    // then clears the debt.
    if (restoring) {
        for (std::uint32_t i = 0; i < count; ++i)
            if (s.touched[i]) call.parameters.push_back(ParameterSend{i, s.values[i], false, "restore"});
        s.touched.assign(count, false);
    }
    if (hostile) {
        // Picks 1 to 4 indices, possibly the same one twice. s.values stays as it was, so a later
        // restore sends the value from before the burst.
        const std::int32_t n = random_.between(1, 4);
        for (std::int32_t k = 0; k < n; ++k) {
            const std::uint32_t i = random_.below(count);
            call.parameters.push_back(hostileValue(i));
            s.touched[i] = true;
        }
    }

    // Debris episodes: a material on for a stretch of calls, so that a
    // modest share of the calls pay for the debris layer.
    if (material_ >= 0 && !hostile) {
        const std::size_t m = std::size_t(material_);
        if (s.debris && s.debrisLeft == 0) {
            s.debris = false;
            s.values[m] = 0;
            call.parameters.push_back(ParameterSend{std::uint32_t(m), 0, false, "debris off"});
        } else if (!s.debris && settings_.debrisShare > 0) {
            constexpr double kMeanEpisode = 27.5;  // between(15, 40)
            const double share = settings_.debrisShare;
            // Per-call start chance that makes episodes fill about debrisShare of calls. At 0.1 it
            // is 0.1 / (0.9 × 27.5), about 0.00404: a mean gap of 247.5 calls off against 27.5 on,
            // and 27.5 / 275 = 0.1.
            const double start = share / ((1 - share) * kMeanEpisode);
            // The first episode comes early so that short runs see debris.
            const bool first = materialCycle_.empty() && call.number >= 20;
            if (first || random_.chance(start)) {
                s.debris = true;
                s.debrisLeft = std::uint32_t(random_.between(15, 40));
                s.values[m] = float(nextMaterial());
                call.parameters.push_back(ParameterSend{std::uint32_t(m), s.values[m], false, "debris on"});
                if (debrisAmount_ >= 0) {
                    const std::size_t d = std::size_t(debrisAmount_);
                    s.values[d] = float(random_.uniform(0.3, 1.0));
                    call.parameters.push_back(ParameterSend{std::uint32_t(d), s.values[d], false, "debris on"});
                }
            }
        }
    }

    // A few plain changes, as a performer turns knobs.
    if (random_.chance(0.5)) {
        const std::int32_t n = random_.between(1, 3);
        for (std::int32_t k = 0; k < n; ++k) {
            const std::uint32_t i = random_.below(count);
            // A pick that lands on the material still uses up its draw, so fewer than n changes
            // may be sent.
            if (int(i) == material_) continue;  // the debris episodes own it
            const ParameterSend send = saneValue(i);
            // Recorded so that a later restore sends this value back.
            s.values[i] = send.value;
            call.parameters.push_back(send);
        }
    }
}

SoakCall SoakPlan::next() {
    // round_ starts out empty, so the first call also starts the first round.
    if (roundPosition_ >= round_.size()) startRound();
    SoakCall call;
    call.number = number_++;
    call.slot = round_[roundPosition_++];
    applyLifecycle(call);
    SlotState& s = slots_[call.slot];
    ++s.calls;

    // Calls without a lifecycle event change their input with a chance of 1 in 80.
    if (call.lifecycle == Lifecycle::None && random_.chance(1.0 / 80)) {
        s.input = randomInput(s.viewport);
        call.inputChanged = true;
    }
    // Performer time moves on 1/30 s with every call of the slot, whatever the host time does.
    s.performerTime += 1.0 / 30;
    call.performerTime = s.performerTime;

    // Bursts of hostile calls, then one call that restores the values.
    bool hostile = false;
    bool restoring = false;
    // A burst is its starting call plus burstLeft more. The first sane call after it restores the
    // touched values, and a new burst can start only once nothing is left to restore.
    if (s.burstLeft > 0) {
        hostile = true;
        --s.burstLeft;
    } else if (std::find(s.touched.begin(), s.touched.end(), true) != s.touched.end()) {
        restoring = true;
    } else if (random_.chance(1.0 / 30)) {
        hostile = true;
        s.burstLeft = std::uint32_t(random_.between(0, 5));  // this call plus up to 5 more
    }

    chooseTime(call, s, hostile);
    chooseBeat(call, s, hostile);
    chooseParameters(call, s, hostile, restoring);
    // Counted down after chooseParameters, so an episode given 15 calls also counts the call that
    // started it.
    if (s.debrisLeft > 0) --s.debrisLeft;

    call.hostile = hostile || isHostile(call.timeKind) || call.beatHostile;
    // saneCalls counts sane calls since the slot's last hostile one and drops to 0 on any hostile
    // call.
    if (call.hostile)
        s.saneCalls = 0;
    else
        ++s.saneCalls;
    call.saneCalls = s.saneCalls;
    call.debris = s.debris;
    return call;
}

// Reads the slot's current state rather than a copy, so it matches the call only if it is used
// before the slot's next call changes it.
std::string SoakPlan::describe(const SoakCall& call) const {
    const SlotState& s = slots_[call.slot];
    char buffer[512];
    std::string text;
    std::snprintf(buffer, sizeof buffer, "call %llu: slot %u (context %u, viewport %ux%u at %u,%u in %ux%u)",
                  static_cast<unsigned long long>(call.number), call.slot, s.context, s.viewport.width,
                  s.viewport.height, s.viewport.x, s.viewport.y, s.viewport.targetWidth, s.viewport.targetHeight);
    text += buffer;
    if (call.lifecycle != Lifecycle::None) {
        text += std::string(", first ") + lifecycleName(call.lifecycle);
        // Names the slot that swapped contexts with this one.
        if (call.lifecycle == Lifecycle::Move) text += " (slot " + std::to_string(call.partner) + " the other way)";
    }
    if (call.inputChanged) {
        std::snprintf(buffer, sizeof buffer, ", new input %ux%u padded +%u,+%u (%s)", s.input.width, s.input.height,
                      s.input.padX, s.input.padY, s.input.luma ? "luma performer" : "alpha performer");
        text += buffer;
    }
    for (const ParameterSend& p : call.parameters) {
        std::snprintf(buffer, sizeof buffer, "; %s=%.9g (%s%s)", parameters_[p.index].name.c_str(), double(p.value),
                      p.kind, p.hostile ? ", hostile" : "");
        text += buffer;
    }
    std::snprintf(buffer, sizeof buffer, "; time %.17g (%s); beat %.9g bpm, bar phase %.9g (%s)", call.hostTime,
                  timeKindName(call.timeKind), double(call.bpm), double(call.barPhase), call.beatKind);
    text += buffer;
    if (call.debris) text += "; debris on";
    if (call.hostile) text += "; HOSTILE";
    return text;
}

}  // namespace orin::soak
