// The soak's plan, without GL: one seed gives one run, the instances stay
// four in one context and one in the other, viewports sit inside larger
// targets away from the corner, hostile values come in bursts that are
// undone, every kind of hostile value, host time and lifecycle event turns
// up, and debris stays a modest share of the calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/soak/SoakPlan.h"

namespace orin::soak {
namespace {

// A parameter list shaped like the plugin's: ranges, options and the
// debris pair.
std::vector<SoakParameter> parameterList() {
    // Fields are name, option flag, min, max and default; option entries take whole numbers only.
    // The tests rely on Material sitting at index 6 with range 0..11.
    return {
        {"Palette", true, 0, 3, 0},        {"Size", false, 0.02f, 0.2f, 0.085f}, {"Drift", false, 0, 2, 0.66f},
        {"Mix", false, 0, 1, 1},           {"Motion_Decay", false, 0, 0.99f, 0.92f},
        {"Debris", false, 0, 1, 0.35f},    {"Material", true, 0, 11, 0},         {"Scope", true, 0, 1, 1},
        {"Render_Scale", true, 0, 3, 0},
    };
}

// Sets only frames and the two shares; every other field keeps its SoakPlanSettings default.
SoakPlanSettings settings(std::uint64_t frames, double debrisShare = 0.1, double wideShare = 0.0) {
    SoakPlanSettings s;
    s.frames = frames;
    s.debrisShare = debrisShare;
    s.wideShare = wideShare;
    return s;
}

bool inRange(const SoakParameter& p, float v) {
    // Sane means finite, within [min, max] and, for an option, whole: Palette 1.5 fails on the
    // whole-number rule and Size 0.3 fails on the range.
    return std::isfinite(v) && v >= p.minValue && v <= p.maxValue && (!p.option || v == std::floor(v));
}

TEST(SoakRandomTest, IsSplitMix64) {
    // Pins the first two outputs for seed 0, so any change to the sequence, and with it every
    // seeded run, fails this test.
    SoakRandom random(0);
    EXPECT_EQ(random.next(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(random.next(), 0x6E789E6AA1B965F4ull);
}

TEST(SoakRandomTest, StaysWithinItsBounds) {
    SoakRandom random(42);
    std::set<std::int32_t> seen;
    for (int i = 0; i < 10000; ++i) {
        // between includes both ends, so six values from -2 to 3 must appear; below(7) stays under
        // 7, and unit lies in [0, 1).
        const std::int32_t v = random.between(-2, 3);
        ASSERT_GE(v, -2);
        ASSERT_LE(v, 3);
        seen.insert(v);
        ASSERT_LT(random.below(7), 7u);
        const double u = random.unit();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    EXPECT_EQ(seen.size(), 6u) << "every value in [-2, 3] comes up";
}

TEST(SoakPlanTest, OneSeedGivesOneRun) {
    // The same seed must give identical describe text call by call; seed 8 must differ from seed 7
    // in at least one call.
    SoakPlan a(7, parameterList(), settings(2000));
    SoakPlan b(7, parameterList(), settings(2000));
    SoakPlan c(8, parameterList(), settings(2000));
    bool differs = false;
    for (int i = 0; i < 2000; ++i) {
        const SoakCall ca = a.next();
        const std::string text = a.describe(ca);
        ASSERT_EQ(text, b.describe(b.next())) << "call " << i;
        differs = differs || text != c.describe(c.next());
    }
    EXPECT_TRUE(differs);
}

TEST(SoakPlanTest, FourInstancesOfDifferentShapesInOneContextAndOneInTheOther) {
    SoakPlan plan(3, parameterList(), settings(2000));
    std::set<std::pair<std::uint32_t, std::uint32_t>> sizes;
    std::set<long> aspects;
    for (std::uint32_t i = 0; i < 4; ++i) {
        const SlotState& s = plan.slot(i);
        EXPECT_EQ(s.context, 0u);
        sizes.insert({s.viewport.width, s.viewport.height});
        // Aspect ratios are rounded to hundredths, so four distinct values mean four genuinely
        // different shapes in context 0.
        aspects.insert(std::lround(100.0 * s.viewport.width / s.viewport.height));
    }
    EXPECT_EQ(sizes.size(), 4u);
    EXPECT_EQ(aspects.size(), 4u);
    EXPECT_EQ(plan.slot(4).context, 1u);
    EXPECT_EQ(plan.slot(4).viewport.width, plan.slot(0).viewport.width) << "shares slot 0's size across contexts";
    EXPECT_EQ(plan.slot(4).viewport.height, plan.slot(0).viewport.height);
}

TEST(SoakPlanTest, RoundsVisitEverySlotAndContextsStayFourAndOne) {
    SoakPlan plan(11, parameterList(), settings(3000));
    std::uint64_t contextSwitches = 0;
    std::uint32_t lastContext = 0;
    std::set<std::uint32_t> round;
    std::uint64_t moves = 0;
    for (int i = 0; i < 3000; ++i) {
        const SoakCall call = plan.next();
        round.insert(call.slot);
        // Every aligned group of five calls must cover all five slots, and after each call exactly
        // four slots remain in context 0, even after a Move or NewContext.
        if (i % 5 == 4) {
            ASSERT_EQ(round.size(), 5u) << "round ending at call " << i;
            round.clear();
        }
        std::uint32_t inFirst = 0;
        for (std::uint32_t s = 0; s < SoakPlan::kSlots; ++s) inFirst += plan.slot(s).context == 0;
        ASSERT_EQ(inFirst, 4u) << "call " << i;
        const std::uint32_t context = plan.slot(call.slot).context;
        contextSwitches += context != lastContext;
        lastContext = context;
        if (call.lifecycle == Lifecycle::NewContext) {
            EXPECT_EQ(context, 1u) << "only context 1 is replaced";
        }
        if (call.lifecycle == Lifecycle::Move) {
            ++moves;
            // After a Move, the moved slot and its partner must sit in different contexts.
            EXPECT_NE(plan.slot(call.slot).context, plan.slot(call.partner).context);
        }
    }
    // 3000 calls make 600 rounds, so more than 600 switches means more than one context switch per
    // round on average.
    EXPECT_GT(contextSwitches, 600u) << "calls alternate between the contexts";
    EXPECT_GE(moves, 2u);
}

TEST(SoakPlanTest, ViewportsHaveAnOriginInsideALargerTarget) {
    // For every size scale and wide share, each viewport has its origin at (1,1) or beyond,
    // measures at least 8x8 and fits inside its target; inputs are at least 8x8 too. With
    // wideShare 1 at scale 1, every viewport is a strip of at least 30:1.
    for (double scale : {0.5, 1.0, 2.0}) {
        for (double wide : {0.0, 1.0}) {
            SoakPlanSettings s = settings(4000, 0.1, wide);
            s.sizeScale = scale;
            SoakPlan plan(5, parameterList(), s);
            for (int i = 0; i < 4000; ++i) {
                const SoakCall call = plan.next();
                const ViewportShape& v = plan.slot(call.slot).viewport;
                ASSERT_GE(v.x, 1u);
                ASSERT_GE(v.y, 1u);
                ASSERT_GE(v.width, 8u);
                ASSERT_GE(v.height, 8u);
                ASSERT_LE(v.x + v.width, v.targetWidth);
                ASSERT_LE(v.y + v.height, v.targetHeight);
                const InputShape& in = plan.slot(call.slot).input;
                ASSERT_GE(in.width, 8u);
                ASSERT_GE(in.height, 8u);
                if (wide == 1.0 && scale == 1.0) {
                    ASSERT_GE(double(v.width) / v.height, 30.0) << "strips only: " << v.width << "x" << v.height;
                }
            }
        }
    }
}

TEST(SoakPlanTest, ResizesChangeTheViewportAndShortRunsGetEveryEvent) {
    SoakPlan plan(2, parameterList(), settings(300));
    std::map<Lifecycle, int> events;
    std::set<long> aspects;
    // Even a 300-call run must show every lifecycle event and at least five aspect ratios, and a
    // Resize always marks the input as changed.
    for (int i = 0; i < 300; ++i) {
        const SoakCall call = plan.next();
        ++events[call.lifecycle];
        const ViewportShape& v = plan.slot(call.slot).viewport;
        aspects.insert(std::lround(100.0 * v.width / v.height));
        if (call.lifecycle == Lifecycle::Resize) {
            EXPECT_TRUE(call.inputChanged);
        }
    }
    EXPECT_GE(events[Lifecycle::Resize], 3);
    EXPECT_GE(events[Lifecycle::Recreate], 2);
    EXPECT_GE(events[Lifecycle::Reinit] + events[Lifecycle::Move], 2);
    EXPECT_GE(events[Lifecycle::NewContext], 1);
    EXPECT_GE(aspects.size(), 5u);

    // Long runs space them a few hundred calls apart.
    SoakPlan longPlan(2, parameterList(), settings(20000));
    std::map<Lifecycle, int> longEvents;
    for (int i = 0; i < 20000; ++i) ++longEvents[longPlan.next().lifecycle];
    // 50 to 120 resizes in 20000 calls puts them roughly 167 to 400 calls apart.
    EXPECT_GE(longEvents[Lifecycle::Resize], 50);
    EXPECT_LE(longEvents[Lifecycle::Resize], 120);
    EXPECT_GE(longEvents[Lifecycle::Recreate], 30);
    EXPECT_GE(longEvents[Lifecycle::Move], 15);
    EXPECT_GE(longEvents[Lifecycle::NewContext], 10);
}

TEST(SoakPlanTest, HostileValuesComeInBurstsAndTheNextCallRestoresThem) {
    const std::vector<SoakParameter> list = parameterList();
    SoakPlan plan(9, list, settings(20000));
    // For each slot, the parameter indices sent hostile and not yet restored.
    std::vector<std::set<std::uint32_t>> pending(SoakPlan::kSlots);
    std::uint64_t hostileCalls = 0, restores = 0;
    for (int i = 0; i < 20000; ++i) {
        const SoakCall call = plan.next();
        std::set<std::uint32_t>& touched = pending[call.slot];
        // Any lifecycle event, and for a Move the partner's as well, drops the expected restores.
        if (call.lifecycle != Lifecycle::None) {
            touched.clear();
            if (call.lifecycle == Lifecycle::Move) pending[call.partner].clear();
        }
        bool anyHostileValue = false;
        // Each send's hostile flag must agree with inRange: hostile values are always out of
        // range, sane ones always in range.
        for (const ParameterSend& p : call.parameters) {
            if (p.hostile) {
                anyHostileValue = true;
                ASSERT_FALSE(inRange(list[p.index], p.value))
                    << "call " << i << ": " << list[p.index].name << "=" << p.value << " (" << p.kind << ")";
            } else {
                ASSERT_TRUE(inRange(list[p.index], p.value))
                    << "call " << i << ": " << list[p.index].name << "=" << p.value << " (" << p.kind << ")";
            }
        }
        // A hostile call reports saneCalls 0, and each hostile index it sends is recorded until a
        // later sane call restores it.
        if (call.hostile) {
            ++hostileCalls;
            EXPECT_EQ(call.saneCalls, 0u);
            for (const ParameterSend& p : call.parameters)
                if (p.hostile) touched.insert(p.index);
            continue;
        }
        ASSERT_FALSE(anyHostileValue) << "call " << i;
        EXPECT_GT(call.saneCalls, 0u);
        // The first sane call after a burst has saneCalls 1, must send a "restore" for every
        // recorded index, and the last value sent for each index must equal the slot's stored
        // value.
        if (!touched.empty()) {
            // The first sane call sends the host's value of each one again.
            ++restores;
            std::set<std::uint32_t> restored;
            std::map<std::uint32_t, float> last;  // a knob turned in the same call comes after the restore
            for (const ParameterSend& p : call.parameters) {
                if (std::string(p.kind) == "restore") restored.insert(p.index);
                last[p.index] = p.value;
            }
            for (std::uint32_t index : touched) {
                EXPECT_TRUE(restored.count(index)) << "call " << i << ": " << index;
                EXPECT_EQ(last[index], plan.slot(call.slot).values[index]) << "call " << i << ": " << index;
            }
            EXPECT_EQ(call.saneCalls, 1u);
            touched.clear();
        }
        // Hostile sends never reach the slot's stored values.
        for (std::size_t p = 0; p < list.size(); ++p)
            ASSERT_TRUE(inRange(list[p], plan.slot(call.slot).values[p])) << "the host's own values stay sane";
    }
    // Between 20000/30 = 666 and 20000/5 = 4000 hostile calls.
    EXPECT_GT(hostileCalls, 20000u / 30);
    EXPECT_LT(hostileCalls, 20000u / 5) << "most calls are sane";
    EXPECT_GT(restores, 100u);
}

TEST(SoakPlanTest, EveryKindOfHostileInputTurnsUp) {
    SoakPlan plan(4, parameterList(), settings(20000));
    std::set<std::string> kinds, times, beats;
    for (int i = 0; i < 20000; ++i) {
        const SoakCall call = plan.next();
        for (const ParameterSend& p : call.parameters) kinds.insert(p.kind);
        times.insert(timeKindName(call.timeKind));
        beats.insert(call.beatKind);
        // A NaN host time may occur only under TimeKind::NaN.
        if (std::isnan(call.hostTime)) {
            EXPECT_EQ(call.timeKind, TimeKind::NaN);
        }
    }
    for (const char* kind : {"NaN", "-NaN", "signalling NaN", "+inf", "-inf", "+1e30", "-1e30", "FLT_MAX",
                             "one past the list", "past the list", "index -1", "between two options",
                             "just above max", "just below min", "above max", "below min", "restore", "in range",
                             "range end", "debris on", "debris off"})
        EXPECT_TRUE(kinds.count(kind)) << kind;
    for (TimeKind kind : {TimeKind::Advance, TimeKind::Stand, TimeKind::Jump, TimeKind::StepBack, TimeKind::Wrap,
                          TimeKind::NaN, TimeKind::PlusInfinity, TimeKind::MinusInfinity, TimeKind::Negative,
                          TimeKind::Huge})
        EXPECT_TRUE(times.count(timeKindName(kind))) << timeKindName(kind);
    for (const char* beat : {"steady", "tempo 0", "tempo NaN", "bar phase NaN", "bar phase 1.5", "bar phase -0.25"})
        EXPECT_TRUE(beats.count(beat)) << beat;
}

TEST(SoakPlanTest, HostTimeMostlyAdvances) {
    SoakPlan plan(6, parameterList(), settings(5000));
    std::map<TimeKind, int> kinds;
    for (int i = 0; i < 5000; ++i) ++kinds[plan.next().timeKind];
    // More than 3750 of 5000 calls advance time, and more than 100 stand still.
    EXPECT_GT(kinds[TimeKind::Advance], 5000 * 3 / 4);
    EXPECT_GT(kinds[TimeKind::Stand], 100);
}

TEST(SoakPlanTest, DebrisIsAModestShareAndEveryMaterialComesUp) {
    // With share 0.1, for example, debris must fall between 1000 and 3200 calls in 20000, that is
    // 0.5x to 1.6x the requested share.
    for (double share : {0.05, 0.1, 0.2}) {
        SoakPlan plan(12, parameterList(), settings(20000, share));
        std::set<float> materials;
        int debris = 0;
        for (int i = 0; i < 20000; ++i) {
            const SoakCall call = plan.next();
            debris += call.debris;
            for (const ParameterSend& p : call.parameters)
                if (p.index == 6 && !p.hostile && p.value != 0) materials.insert(p.value);
        }
        EXPECT_GT(debris, 20000 * share * 0.5) << share;
        EXPECT_LT(debris, 20000 * share * 1.6) << share;
        EXPECT_EQ(materials.size(), 11u) << "materials 1..11 (Auto and every named one)";
    }
    SoakPlan none(12, parameterList(), settings(5000, 0.0));
    // A share of 0 gives no debris at all.
    for (int i = 0; i < 5000; ++i) ASSERT_FALSE(none.next().debris);
}

TEST(SoakPlanTest, ShortRunsSeeDebrisEarly) {
    SoakPlan plan(1, parameterList(), settings(300));
    int debris = 0;
    for (int i = 0; i < 300; ++i) debris += plan.next().debris;
    // At the default share of 0.1, 300 calls would average 30 debris calls; at least 10 must
    // appear.
    EXPECT_GE(debris, 10);
}

TEST(SoakPlanTest, ARecreatedInstanceStartsFromTheDefaults) {
    const std::vector<SoakParameter> list = parameterList();
    SoakPlan plan(21, list, settings(2000));
    int recreations = 0;
    for (int i = 0; i < 2000; ++i) {
        const SoakCall call = plan.next();
        if (call.lifecycle != Lifecycle::Recreate) continue;
        ++recreations;
        // Values sent with this very call come on top of the defaults.
        std::vector<float> expected;
        for (const SoakParameter& p : list) expected.push_back(p.defaultValue);
        for (const ParameterSend& p : call.parameters)
            if (!p.hostile) expected[p.index] = p.value;
        EXPECT_EQ(plan.slot(call.slot).values, expected) << "call " << i;
    }
    EXPECT_GE(recreations, 3);
}

TEST(SoakPlanTest, DescribesACallWithEverythingNeededToRepeatIt) {
    SoakPlan plan(1, parameterList(), settings(300));
    bool sawHostile = false, sawLifecycle = false;
    for (int i = 0; i < 300; ++i) {
        const SoakCall call = plan.next();
        const std::string text = plan.describe(call);
        // describe must start with "call N: slot S" and contain the viewport, the time, every sent
        // parameter name, HOSTILE for hostile calls, and the lifecycle name when there is one.
        EXPECT_EQ(text.rfind("call " + std::to_string(i) + ": slot " + std::to_string(call.slot), 0), 0u) << text;
        EXPECT_NE(text.find("viewport "), std::string::npos);
        EXPECT_NE(text.find("; time "), std::string::npos);
        for (const ParameterSend& p : call.parameters)
            EXPECT_NE(text.find(parameterList()[p.index].name + "="), std::string::npos) << text;
        if (call.hostile) {
            sawHostile = true;
            EXPECT_NE(text.find("HOSTILE"), std::string::npos);
        }
        if (call.lifecycle != Lifecycle::None) {
            sawLifecycle = true;
            EXPECT_NE(text.find(lifecycleName(call.lifecycle)), std::string::npos) << text;
        }
    }
    EXPECT_TRUE(sawHostile);
    EXPECT_TRUE(sawLifecycle);
}

}  // namespace
}  // namespace orin::soak

namespace orin::soak {
namespace {

// A blank frame is a fault only where the whole input is the performer.
TEST(MustShowPictureTest, OnlyAnOpaqueInputThatIsAllPerformerMustShow) {
    // Indices into the two-value slot.values, one for the scope and one for the mask source.
    constexpr int kScope = 0, kMaskSource = 1;
    struct Case {
        const char* name;
        bool luma;
        float scope, maskSource;
        bool hostile;
        bool mustShow;
    };
    // A picture is required only for a luma input in a sane call where scope is 0 or the mask
    // source is 0; a mask source of 0.4 counts as 0, as the effect reads it.
    const Case cases[] = {
        {"opaque input, full frame", true, 0.0f, 1.0f, false, true},
        {"opaque input, person by its alpha", true, 1.0f, 0.0f, false, true},
        {"opaque input, person by the luma key: the key may find no one", true, 1.0f, 1.0f, false, false},
        {"matted input: a strip may miss the performer", false, 0.0f, 0.0f, false, false},
        {"a hostile call: the values are not the host's", true, 0.0f, 0.0f, true, false},
        {"a fractional source index rounds as the effect reads it", true, 1.0f, 0.4f, false, true},
    };
    for (const Case& c : cases) {
        SlotState slot;
        slot.input.luma = c.luma;
        slot.values = {c.scope, c.maskSource};
        SoakCall call;
        call.hostile = c.hostile;
        EXPECT_EQ(mustShowPicture(slot, call, kScope, kMaskSource), c.mustShow) << c.name;
    }
    SlotState slot;
    slot.input.luma = true;
    slot.values = {0.0f, 0.0f};
    // A negative scope index, for a module without that parameter, never requires a picture, even
    // for a luma input in a default call.
    EXPECT_FALSE(mustShowPicture(slot, SoakCall{}, -1, kMaskSource)) << "a module without the parameter";
}

}  // namespace
}  // namespace orin::soak
