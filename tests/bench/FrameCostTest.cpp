// What one warmed-up frame of the built Orin_Petalfall module costs its
// host, counted rather than timed: GL calls by entry point and heap
// allocations inside PROCESS_OPENGL, for a table of parameter settings.
//
// The counters come from bench/: GL 1.2+ calls through hooked GLEW
// pointers, GL 1.1 calls and operator new through functions this
// executable exports (ENABLE_EXPORTS) and the module binds to.
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/GLCallCounter.h"
#include "bench/HeapAllocationCounter.h"
#include "bench/ModuleImports.h"
#include "host/OrinHost.h"

namespace orin::perf {
namespace {

using bench::GLCallCounter;
using bench::HeapAllocationCounter;
using ::testing::IsEmpty;

// GL calls allowed in one warmed-up frame, per configuration: the count
// measured when each budget was last changed. A change that adds calls must
// justify raising its budget; a change that removes calls lowers it.
struct FrameCostCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> parameters;  // name, value as text
    std::uint64_t glCallBudget;
};

void PrintTo(const FrameCostCase& configuration, std::ostream* out) { *out << configuration.name; }

const FrameCostCase kFrameCostCases[] = {
    // The body physics drawn once a frame instead of twice: 4 calls fewer
    // in every configuration. Then 2 more in every configuration: the
    // physics writes a second draw buffer, whose blend switch and colour
    // mask the frame must read (and put in their default) as well as
    // buffer 0's.
    {"DefaultParameters", {}, 136},
    {"RenderScaleHalf", {{"Render_Scale", "50%"}}, 149},
    {"Motion", {{"Motion_Mode", "Motion"}}, 146},
    {"FullFrameNoEdgeSmooth", {{"Scope", "Full Frame"}, {"Edge_Smooth", "0"}}, 127},
    // 232 -> 243: the debris bins pass (its target, viewport, program, six
    // uniforms, and the render pass's bin texture on a unit of its own) buys
    // a render pass that visits only the pieces near each pixel; then 4
    // fewer for the physics and 2 more for draw buffer 1's state.
    {"DebrisSparks", {{"Material", "Sparks"}, {"Debris", "1"}}, 241},
};

// State queries stall a threaded driver; a frame reads only the host's
// viewport and its draw and read framebuffer bindings.
constexpr std::uint64_t kMaxGetIntegervPerFrame = 3;

constexpr std::uint32_t kWidth = 160, kHeight = 90;
constexpr int kWarmUpFrames = 3;
constexpr double kHostFrameSeconds = 1.0 / 60.0;
constexpr float kHostBpm = 120.0f;

std::string modulePath() { return ORIN_PETALFALL_MODULE; }

bool inModule(const void* code) {
    const std::string where = bench::describeCodeAddress(code);
    const std::string file = std::filesystem::path(modulePath()).filename().string();
    return where.rfind(file + "+", 0) == 0;
}

ffgl::FFMixed pointerArgument(void* pointer) {
    ffgl::FFMixed argument;
    argument.PointerValue = pointer;
    return argument;
}

struct FrameCost {
    std::vector<std::uint64_t> callsByEntryPoint;  // in GLCallCounter::entryPointNames() order
    std::uint64_t glCalls = 0;
    std::uint64_t allocations = 0;
    std::vector<const void*> allocationCallers;  // the first few
    static constexpr std::size_t kCallersShown = 16;

    std::uint64_t calls(const std::string& entryPoint) const {
        const std::vector<std::string>& names = GLCallCounter::entryPointNames();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == entryPoint) return callsByEntryPoint[i];
        ADD_FAILURE() << entryPoint << " is not a counted entry point";
        return 0;
    }

    // Every entry point called, with its count, and where allocations came from.
    std::string describe() const {
        std::string text = "GL calls in the frame by entry point (" + std::to_string(glCalls) + " in all):\n";
        const std::vector<std::string>& names = GLCallCounter::entryPointNames();
        for (std::size_t i = 0; i < names.size(); ++i)
            if (callsByEntryPoint[i] != 0) text += "  " + names[i] + " " + std::to_string(callsByEntryPoint[i]) + "\n";
        text += "operator new calls: " + std::to_string(allocations) + "\n";
        for (std::size_t i = 0; i < allocationCallers.size() && i < kCallersShown; ++i)
            text += "  from " + bench::describeCodeAddress(allocationCallers[i]) + "\n";
        if (!allocationCallers.empty()) text += "  (addr2line -Cfe <file> <offset> names the function)\n";
        return text;
    }
};

// The checks of one frame, one line per check that fails.
std::vector<std::string> frameCostViolations(const FrameCost& cost, std::uint64_t glCallBudget) {
    std::vector<std::string> violations;
    auto none = [&](const char* entryPoint) {
        if (const std::uint64_t n = cost.calls(entryPoint))
            violations.push_back(std::string(entryPoint) + ": " + std::to_string(n) + " calls, none allowed");
    };
    none("glGetError");            // a round trip to the driver; the host's debug log reports errors
    none("glGetUniformLocation");  // locations are looked up once, when the program is linked
    if (const std::uint64_t n = cost.calls("glGetIntegerv"); n > kMaxGetIntegervPerFrame)
        violations.push_back("glGetIntegerv: " + std::to_string(n) + " calls, at most " +
                             std::to_string(kMaxGetIntegervPerFrame) + " allowed");
    if (cost.allocations != 0)
        violations.push_back("operator new: " + std::to_string(cost.allocations) + " calls, none allowed");
    if (cost.glCalls > glCallBudget)
        violations.push_back("GL calls: " + std::to_string(cost.glCalls) + ", budget " + std::to_string(glCallBudget));
    return violations;
}

class FrameCostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Host time drives the effect, so every frame is a pure function of
        // what the host sends and the counts repeat from run to run.
        setenv("FX_DEMO_CLOCK", "1", 1);
        // A plain context, as hosts use: no debug flag.
        host::GLContextOptions options;
        options.debug = false;
        gl = host::GLContext::create(options);
        pluginHost = host::PluginHost::open(modulePath(), gl.get(), host::StateCheck::Off);
        // A call through an entry point that is not counted would hide.
        ASSERT_THAT(uncountedImports(), IsEmpty()) << "the module imports these, but they are not counted";
    }
    static std::vector<std::string> uncountedImports() {
        std::vector<std::string> names;
        for (const bench::GLImport& import : bench::readGLImports(modulePath()))
            if (!GLCallCounter::isCounted(import.name, import.throughGlew))
                names.push_back(import.name + (import.throughGlew ? " (GLEW pointer)" : ""));
        for (const std::string& symbol : bench::readUndefinedSymbols(modulePath()))
            if (HeapAllocationCounter::isAllocationFunction(symbol) && !HeapAllocationCounter::isCounted(symbol))
                names.push_back(symbol + " (allocation function)");
        return names;
    }

    // What a host sends before PROCESS_OPENGL each frame.
    static void sendFrameSettings(host::PluginInstance& instance, double seconds) {
        instance.flushParameters();
        instance.host().callPointer(ffgl::FF_SET_TIME, &seconds, instance.id());
        const double bars = seconds * kHostBpm / 60.0 / 4.0;
        ffgl::SetBeatinfoStruct beat{kHostBpm, float(bars - std::floor(bars))};
        instance.host().callPointer(ffgl::FF_SET_BEATINFO, &beat, instance.id());
    }

    // Renders frames of the demo performer and counts frame `countedFrame`
    // (0: the first, which allocates). PROCESS_OPENGL goes straight to
    // plugMain so that nothing of the host's own work is counted.
    FrameCost measureFrame(const FrameCostCase& configuration, int countedFrame = kWarmUpFrames) {
        auto instance = pluginHost->instantiate(kWidth, kHeight);
        // The module's INSTANTIATE_GL ran glewInit, which reloads the pointers.
        GLCallCounter::hookGlewPointers();
        for (const auto& [name, value] : configuration.parameters) instance->setParameterFromText(name, value);

        host::HostFramebuffer target(kWidth, kHeight);
        host::InputTexture input =
            host::InputTexture::fromImage(media::makeDemoFrame(kWidth, kHeight, 0.0, media::DemoKind::Alpha));
        const ffgl::PlugMainFunc plugMain = pluginHost->module().plugMain();

        FrameCost cost;
        std::vector<std::uint64_t> before, after;
        GLCallCounter::snapshot(before);  // sizes both before the counted frame
        GLCallCounter::snapshot(after);
        for (int frame = 0; frame <= countedFrame; ++frame) {
            const double seconds = frame * kHostFrameSeconds;
            input.update(media::makeDemoFrame(kWidth, kHeight, seconds, media::DemoKind::Alpha));
            sendFrameSettings(*instance, seconds);
            glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
            glViewport(0, 0, GLsizei(kWidth), GLsizei(kHeight));
            ffgl::FFGLTextureStruct texture = input.description();
            ffgl::FFGLTextureStruct* textures[] = {&texture};
            ffgl::ProcessOpenGLStruct request{1, textures, target.framebuffer()};

            const bool counted = frame == countedFrame;
            if (counted) {
                GLCallCounter::snapshot(before);
                HeapAllocationCounter::start();
            }
            const ffgl::FFMixed answer = plugMain(ffgl::FF_PROCESS_OPENGL, pointerArgument(&request), instance->id());
            if (counted) {
                HeapAllocationCounter::stop();
                GLCallCounter::snapshot(after);
            }
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            EXPECT_EQ(answer.UIntValue, ffgl::FF_SUCCESS) << "PROCESS_OPENGL failed on frame " << frame;
        }
        for (std::size_t i = 0; i < after.size(); ++i) {
            cost.callsByEntryPoint.push_back(after[i] - before[i]);
            cost.glCalls += after[i] - before[i];
        }
        cost.allocations = HeapAllocationCounter::calls();
        cost.allocationCallers = HeapAllocationCounter::callers();
        return cost;
    }

    std::unique_ptr<host::GLContext> gl;
    std::unique_ptr<host::PluginHost> pluginHost;
};

// A zero from the allocation counter means something only if allocations
// made inside the module reach it: creating an instance allocates there.
TEST_F(FrameCostTest, AllocationCounterSeesAllocationsInsideTheModule) {
    const ffgl::PlugMainFunc plugMain = pluginHost->module().plugMain();
    ffgl::FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    HeapAllocationCounter::start();
    const ffgl::FFMixed instance = plugMain(ffgl::FF_INSTANTIATE_GL, pointerArgument(&viewport), nullptr);
    HeapAllocationCounter::stop();
    const std::vector<const void*> callers = HeapAllocationCounter::callers();
    ASSERT_FALSE(host::PluginHost::isFailPointer(instance)) << "INSTANTIATE_GL failed";
    plugMain(ffgl::FF_DEINSTANTIATE_GL, pointerArgument(nullptr), instance.PointerValue);

    std::vector<std::string> where;
    for (const void* caller : callers) where.push_back(bench::describeCodeAddress(caller));
    EXPECT_TRUE(std::any_of(callers.begin(), callers.end(), inModule))
        << HeapAllocationCounter::calls() << " operator new calls during INSTANTIATE_GL, none from "
        << modulePath() << "; first ones from:\n  " << ::testing::PrintToString(where);
}

class FrameCostPerConfiguration : public FrameCostTest, public ::testing::WithParamInterface<FrameCostCase> {};

TEST_P(FrameCostPerConfiguration, OneWarmedUpFrameStaysWithinBudget) {
    const FrameCost cost = measureFrame(GetParam());
    // Every frame draws, which needs a program bound through GLEW and a
    // draw call from libGL: if either count is zero, a route went uncounted.
    ASSERT_GT(cost.calls("glUseProgram"), 0u) << "GLEW pointers not counted\n" << cost.describe();
    ASSERT_GT(cost.calls("glDrawArrays") + cost.calls("glDrawElements"), 0u)
        << "GL 1.1 functions not counted\n" << cost.describe();
    EXPECT_THAT(frameCostViolations(cost, GetParam().glCallBudget), IsEmpty()) << cost.describe();
}

// Drivers need not hand out zeroed memory for a new texture, so a history
// or target read before any pass has written it would start from whatever
// the memory held. The first frame creates every target of the frame: each
// must be cleared (once the clear that starts a scene target's every use
// counts for it).
TEST_P(FrameCostPerConfiguration, FirstFrameClearsEveryTextureItCreates) {
    const FrameCost cost = measureFrame(GetParam(), 0);
    const std::uint64_t created = cost.calls("glTexImage2D");
    ASSERT_GT(created, 0u) << "the first frame allocates its targets\n" << cost.describe();
    EXPECT_EQ(cost.calls("glClearBufferfv") + cost.calls("glClear"), created) << cost.describe();
}

INSTANTIATE_TEST_SUITE_P(Configurations, FrameCostPerConfiguration, ::testing::ValuesIn(kFrameCostCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orin::perf
