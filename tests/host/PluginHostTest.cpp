// The host driving a module through plugMain: metadata, call order, what a
// frame sends, errors that name their cause, and the checks that catch a
// plugin leaving GL state changed or GL objects behind. Uses the fake
// effect module so these hold without the real plugin.
#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/GLTest.h"
#include "support/modules/FakeEffectProbe.h"
#include "host/OrinHost.h"

namespace orin::host::testing {
namespace {

using orin::testing::GLTest;

using namespace ffgl;
using media::Image;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Path of the fake module, taken from FAKE_EFFECT_MODULE. The fixture opens it, and so do the
// tests that load a second host on it or make it fail.
const std::string kFakeModule = FAKE_EFFECT_MODULE;

class PluginHostTest : public GLTest {
protected:
    // Echo is turned off before the module is opened, so the module's log lines stay readable
    // through PluginLog::lines without being echoed.
    void SetUp() override {
        GLTest::SetUp();
        PluginLog::setEcho(false);
        host = PluginHost::open(kFakeModule, gl.get());
    }
    // The instance goes first, while its host and module still exist. Both are gone before
    // GLTest::TearDown checks the debug log.
    void TearDown() override {
        instance.reset();
        host.reset();
        GLTest::TearDown();
    }

    PluginInstance& instantiate(std::uint32_t width = 32, std::uint32_t height = 16) {
        instance = host->instantiate(width, height);
        return *instance;
    }
    // Reads the fake's record of its last PROCESS_OPENGL call through a symbol the module exports.
    // The reference comes from the module, so read it only while host is open; each frame
    // overwrites it.
    const fake_effect::ProcessRecord& lastProcess() {
        auto probe = reinterpret_cast<FakeLastProcessFunc>(host->module().symbol("fakeLastProcess"));
        return *probe();
    }

    std::unique_ptr<PluginHost> host;
    std::unique_ptr<PluginInstance> instance;
};

// Metadata and the parameter table are known as soon as the module is opened. Display names stay
// empty until an instance exists, and after instantiate they hold the plugin's own names.
TEST_F(PluginHostTest, LearnsInfoAndTheParameterTable) {
    const PluginInfo& info = host->info();
    EXPECT_EQ(info.name, "Fake Effect");
    EXPECT_EQ(info.uniqueId, "FAKE");
    EXPECT_EQ(info.apiMajor, 2u);
    EXPECT_EQ(info.apiMinor, 1u);
    EXPECT_EQ(info.pluginMajor, 3u);
    EXPECT_EQ(info.pluginMinor, 7u);
    EXPECT_EQ(info.description, "A fake effect for host tests");
    EXPECT_TRUE(info.usesHostTime);
    EXPECT_EQ(info.minInputs, 1u);
    EXPECT_EQ(info.maxInputs, 1u);
    EXPECT_FALSE(info.topLeftTextureOrientation);

    const ParameterTable& table = host->parameters();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].name, "Gain");
    EXPECT_EQ(table[0].type, FF_TYPE_STANDARD);
    EXPECT_EQ(table[0].defaultValue, 1.0f);
    EXPECT_EQ(table[0].minValue, 0.0f);
    EXPECT_EQ(table[0].maxValue, 2.0f);
    EXPECT_EQ(table[0].group, "Colour");
    EXPECT_TRUE(table[0].visible);
    EXPECT_EQ(table[1].type, FF_TYPE_OPTION);
    EXPECT_THAT(table[1].elementLabels, ElementsAre("Ember", "Gold", "Ice"));
    EXPECT_THAT(table[1].elementValues, ElementsAre(0.0f, 1.0f, 2.0f));
    EXPECT_EQ(table[1].defaultValue, 1.0f);
    EXPECT_EQ(table[0].displayName, "") << "display names need an instance";

    instantiate();
    EXPECT_EQ(host->parameters()[0].displayName, "Gain Amount");
    EXPECT_EQ(host->parameters()[1].displayName, "Colour Palette");
    EXPECT_THAT(PluginLog::lines(), Contains("fake effect initialised"));
    EXPECT_THAT(host->issues(), IsEmpty());
}

// The log is attached through the fixture's host, and the second host loads the same module. The
// expected list therefore runs from the second host's first call to its DEINITIALISE at the end of
// the block.
TEST_F(PluginHostTest, CallsArriveInTheOrderRealHostsUse) {
    // A second host on the same module, with the fake's call log attached
    // before anything is sent.
    std::vector<std::uint32_t> codes(512);
    // The fake writes codes into the 512-entry buffer and keeps count; codes is cut to count
    // afterwards.
    std::uint32_t count = 0;
    auto attach = reinterpret_cast<FakeAttachCallLogFunc>(host->module().symbol("fakeAttachCallLog"));
    attach(codes.data(), std::uint32_t(codes.size()), &count);
    {
        PluginHost second(PluginModule::load(kFakeModule), gl.get(), StateCheck::EveryCall);
        auto inst = second.instantiate(16, 16);
        inst->setParameterFromText("Palette", "Ember");
        inst->setTime(0.5);
        inst->setBeatInfo(120, 0.25f);
        HostFramebuffer target(16, 16);
        InputTexture input = InputTexture::fromImage(Image(16, 16));
        inst->process(input, target);
    }
    // Detaching before resize keeps the fake from writing into the vector after it changes or is
    // freed.
    attach(nullptr, 0, nullptr);
    codes.resize(count);

    std::vector<std::uint32_t> expected = {FF_GET_INFO,        FF_INITIALISE_V2,   FF_GET_EXTENDED_INFO,
                                           FF_GET_PLUGIN_CAPS, FF_GET_PLUGIN_CAPS, FF_GET_PLUGIN_CAPS,
                                           FF_GET_PLUGIN_CAPS, FF_GET_NUM_PARAMETERS};
    // Each parameter gets six metadata queries. An option parameter then adds its element count,
    // followed by all element names and then all element values. Palette adds 1 + 3 + 3 = 7 codes
    // and Misbehave adds 1 + 8 + 8 = 17; Gain adds none.
    const std::vector<std::uint32_t> options = {0, 3, 8};  // element counts: Gain, Palette, Misbehave
    for (std::uint32_t p = 0; p < 3; ++p) {
        expected.insert(expected.end(), {FF_GET_PARAMETER_NAME, FF_GET_PARAMETER_TYPE, FF_GET_PARAMETER_DEFAULT,
                                         FF_GET_RANGE, FF_GET_PARAM_GROUP, FF_GET_PARAMETER_VISIBILITY});
        if (options[p]) {
            expected.push_back(FF_GET_NUM_PARAMETER_ELEMENTS);
            expected.insert(expected.end(), options[p], FF_GET_PARAMETER_ELEMENT_NAME);
            expected.insert(expected.end(), options[p], FF_GET_PARAMETER_ELEMENT_VALUE);
        }
    }
    // After INSTANTIATE_GL comes one display-name query per parameter. The value, time and beat
    // are sent in the order they were set, just before PROCESS_OPENGL. After the frame, events are
    // polled and then one display text per parameter; teardown deinstantiates before it
    // deinitialises.
    expected.insert(expected.end(), {FF_INSTANTIATE_GL, FF_GET_PARAM_DISPLAY_NAME, FF_GET_PARAM_DISPLAY_NAME,
                                     FF_GET_PARAM_DISPLAY_NAME, FF_SET_PARAMETER, FF_SET_TIME, FF_SET_BEATINFO,
                                     FF_PROCESS_OPENGL, FF_GET_PARAMETER_EVENTS, FF_GET_PARAMETER_DISPLAY,
                                     FF_GET_PARAMETER_DISPLAY, FF_GET_PARAMETER_DISPLAY, FF_DEINSTANTIATE_GL,
                                     FF_DEINITIALISE});
    EXPECT_EQ(codes, expected);
}

TEST_F(PluginHostTest, FrameSendsValuesTimeAndBeatAndDrawsIntoTheHostFramebuffer) {
    PluginInstance& inst = instantiate(32, 16);
    inst.setParameterFromText("Palette", "Ice");
    inst.setParameter("Gain Amount", 0.5f);
    inst.setTime(1.25);
    inst.setBeatInfo(128.0f, 0.75f);
    HostFramebuffer target(32, 16);
    // Padding of 3 and 5 makes the texture 11 x 9, while Width stays at the picture's 8.
    const InputTexture input = InputTexture::fromImage(Image(8, 4), 3, 5);

    const FrameResult frame = inst.process(input, target);
    ASSERT_TRUE(frame.ok);
    EXPECT_THAT(frame.issues, IsEmpty());

    const fake_effect::ProcessRecord& seen = lastProcess();
    EXPECT_NE(seen.hostFbo, 0u);
    EXPECT_EQ(seen.hostFbo, target.framebuffer());
    // During the call, both the draw and the read bindings are the target's framebuffer.
    EXPECT_EQ(seen.drawFramebuffer, std::int32_t(target.framebuffer()));
    EXPECT_EQ(seen.readFramebuffer, std::int32_t(target.framebuffer()));
    EXPECT_THAT(seen.viewport, ElementsAre(0, 0, 32, 16));
    EXPECT_EQ(seen.numInputs, 1u);
    EXPECT_EQ(seen.input.Width, 8u);
    EXPECT_EQ(seen.input.HardwareWidth, 11u);
    EXPECT_EQ(seen.input.HardwareHeight, 9u);
    EXPECT_EQ(seen.input.Handle, input.handle());
    EXPECT_TRUE(seen.timeSet);
    EXPECT_EQ(seen.time, 1.25);
    EXPECT_EQ(seen.bpm, 128.0f);
    EXPECT_EQ(seen.barPhase, 0.75f);
    EXPECT_EQ(seen.values[fake_effect::kPalette], 2.0f) << "options travel as the label index";
    EXPECT_EQ(seen.values[fake_effect::kGain], 0.5f);

    // Ice (0.6, 0.9, 1.0) at gain 0.5, opaque.
    const Image out = target.readImage();
    const std::uint8_t* px = out.at(31, 15);
    // 0.6 x 0.5 = 0.3, which is 76.5 of 255, so a tolerance of 1 accepts either rounding.
    EXPECT_NEAR(px[0], 0.3 * 255, 1.0);
    EXPECT_NEAR(px[1], 0.45 * 255, 1.0);
    EXPECT_NEAR(px[2], 0.5 * 255, 1.0);
    EXPECT_EQ(px[3], 255);

    // The frame's polls: the event renamed Gain, the display texts arrived.
    ASSERT_EQ(frame.events.size(), 1u);
    EXPECT_EQ(frame.events[0].ParameterNumber, fake_effect::kGain);
    // The host acted on the event: the shared table now shows the plugin's new name "Chill" in
    // place of "Gain Amount".
    EXPECT_EQ(host->parameters()[0].displayName, "Chill");
    // Display texts are the plugin's own formatting, hence "0.50" rather than "0.5".
    EXPECT_EQ(inst.displayText(fake_effect::kGain), "0.50");
    EXPECT_EQ(inst.displayText(fake_effect::kPalette), "Ice");
    EXPECT_EQ(inst.queryParameter(fake_effect::kGain), 0.5f);
}

// A tool's frame: the settings reach the plugin with the frame, and a
// failed frame is one error naming the frame, or with StateIssues::Throw
// also a frame that broke the state contract.
TEST_F(PluginHostTest, RenderFrameSendsItsSettingsAndNamesTheFrameThatFailed) {
    PluginInstance& inst = instantiate(32, 16);
    HostFramebuffer target(32, 16);
    const InputTexture input = InputTexture::fromImage(Image(8, 4));
    inst.setParameter("Gain", 0.25f);
    // FrameSettings holds time, bpm and bar phase, as the checks below confirm.
    FrameResult frame = inst.renderFrame(FrameSettings{2.5, 90.0f, 0.125f}, &input, target);
    EXPECT_TRUE(frame.ok);
    EXPECT_EQ(lastProcess().time, 2.5);
    EXPECT_EQ(lastProcess().bpm, 90.0f);
    EXPECT_EQ(lastProcess().barPhase, 0.125f);
    EXPECT_EQ(lastProcess().values[fake_effect::kGain], 0.25f) << "the queued parameter goes with the frame";
    EXPECT_EQ(lastProcess().numInputs, 1u);
    EXPECT_THAT(lastProcess().viewport, ElementsAre(0, 0, 32, 16));

    // Renders one frame with default settings and no input. It returns the FrameError text, or
    // "(no error)" when nothing was thrown.
    const auto messageOf = [&](StateIssues issues) -> std::string {
        try {
            inst.renderFrame(FrameSettings{}, nullptr, target, issues);
        } catch (const FrameError& error) {
            return error.what();
        }
        return "(no error)";
    };
    inst.setParameterFromText("Misbehave", "LeaveBlend");
    EXPECT_EQ(messageOf(StateIssues::Return), "(no error)") << "the issues are the caller's to report";
    // The previous frame left blending on, so it is reset here. That way the next frame starts
    // from the host's state and commits the same change again. Frames count from 0: the first
    // renderFrame was frame 0 and the Return frame was 1, so this one is frame 2.
    glDisable(GL_BLEND);
    EXPECT_THAT(messageOf(StateIssues::Throw),
                StartsWith("frame 2: the plugin broke the host's GL state contract: PROCESS_OPENGL: GL_BLEND"));
    // The thrown frame also left blending on.
    glDisable(GL_BLEND);
    // With a null input, no inputs are sent. The fake still recorded the frame that threw.
    EXPECT_EQ(lastProcess().numInputs, 0u);

    inst.setParameterFromText("Misbehave", "None");
    ::setenv("FAKE_EFFECT_FAIL_PROCESS", "1", 1);
    // This is frame 3. A failed frame is still counted, so frames 0 to 3 make framesRendered 4.
    EXPECT_EQ(messageOf(StateIssues::Return), "PROCESS_OPENGL failed on frame 3 (answered 0xFFFFFFFF)");
    ::unsetenv("FAKE_EFFECT_FAIL_PROCESS");
    EXPECT_EQ(inst.framesRendered(), 4u);
    // The misbehaving frames' issues stay on the host's record until they are cleared here.
    host->clearIssues();
}

// Without setTime, no SET_TIME reaches the plugin. The overload without an input sends zero
// inputs.
TEST_F(PluginHostTest, NoTimeIsSentUntilOneIsSet) {
    PluginInstance& inst = instantiate();
    HostFramebuffer target(32, 16);
    ASSERT_TRUE(inst.process(target).ok);
    EXPECT_FALSE(lastProcess().timeSet);
    EXPECT_EQ(lastProcess().numInputs, 0u);
}

TEST_F(PluginHostTest, RefusesBadValuesBeforeTheyReachThePlugin) {
    PluginInstance& inst = instantiate();
    // Each case is refused for a different reason: 2.5 is above Gain's maximum of 2, Teal is not a
    // label, Volume is not a name, and 7 is past the three indexes.
    EXPECT_THROW(inst.setParameter("Gain", 2.5f), HostError);
    EXPECT_THROW(inst.setParameterFromText("Palette", "Teal"), HostError);
    EXPECT_THROW(inst.setParameter("Volume", 1.0f), HostError);
    EXPECT_THROW(inst.setParameter(7u, 1.0f), HostError);
    EXPECT_EQ(inst.parameterValue(fake_effect::kGain), 1.0f) << "a refused value changes nothing";
}

TEST_F(PluginHostTest, RawCallsReachThePluginUnchanged) {
    PluginInstance& inst = instantiate();
    // Raw calls skip the host's checks. An unknown function code, or PROCESS_OPENGL with a null
    // struct, gets FF_FAIL straight from the plugin, and neither adds a host issue.
    EXPECT_EQ(host->callValue(99, 0).UIntValue, FF_FAIL);
    EXPECT_EQ(host->callPointer(FF_PROCESS_OPENGL, nullptr, inst.id()).UIntValue, FF_FAIL);
    EXPECT_TRUE(PluginHost::isFailPointer(host->callValue(FF_GET_PARAMETER_NAME, 99)));
    EXPECT_EQ(PluginHost::functionName(FF_GET_PARAM_DISPLAY_NAME), "GET_PARAM_DISPLAY_NAME");
    EXPECT_THAT(host->issues(), IsEmpty());
}

struct FaultCase {
    const char* label;  // Misbehave option
    std::vector<std::string> issues;  // each must appear (as a prefix of a line)
};

class PluginFault : public PluginHostTest, public ::testing::WithParamInterface<FaultCase> {};

// A fault does not fail the frame, but it must be listed in the frame's issues, and the host's
// issues must match them exactly.
TEST_P(PluginFault, IsReportedAgainstTheCallThatCommittedIt) {
    const FaultCase& c = GetParam();
    PluginInstance& inst = instantiate();
    inst.setParameterFromText("Misbehave", c.label);
    HostFramebuffer target(32, 16);
    const FrameResult frame = inst.process(target);
    EXPECT_TRUE(frame.ok);
    if (c.issues.empty()) {
        EXPECT_THAT(frame.issues, IsEmpty());
    }
    // Matching by prefix leaves out the tail of each line, which names objects whose values the
    // test cannot know.
    for (const std::string& issue : c.issues) EXPECT_THAT(frame.issues, Contains(StartsWith(issue)));
    EXPECT_EQ(host->issues(), frame.issues);

    // Put back what the fault left, for the GL error check at the end.
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    glDisable(GL_BLEND);
    // RaiseGLError leaves an error in the log, and GLTest::TearDown would otherwise report it.
    gl->debugLog().clear();
}

// Test names come from the labels. LeakTexture expects no issues, because the per-call state check
// does not see a leaked object; only the census in the next test does.
INSTANTIATE_TEST_SUITE_P(
    Faults, PluginFault,
    ::testing::Values(
        FaultCase{"None", {}},
        FaultCase{"LeaveTexture",
                  {"PROCESS_OPENGL: GL_ACTIVE_TEXTURE: GL_TEXTURE0 -> GL_TEXTURE3",
                   "PROCESS_OPENGL: GL_TEXTURE_BINDING_2D (unit 3): 0 -> "}},
        FaultCase{"LeaveProgram", {"PROCESS_OPENGL: GL_CURRENT_PROGRAM: 0 -> "}},
        FaultCase{"LeaveBlend", {"PROCESS_OPENGL: GL_BLEND: false -> true"}},
        FaultCase{"ChangeViewport", {"PROCESS_OPENGL: GL_VIEWPORT: 0,0,32,16 -> 0,0,1,1"}},
        FaultCase{"UnbindFramebuffer",
                  {"PROCESS_OPENGL: GL_DRAW_FRAMEBUFFER_BINDING: ", "PROCESS_OPENGL: GL_READ_FRAMEBUFFER_BINDING: "}},
        FaultCase{"RaiseGLError", {"PROCESS_OPENGL: GL error"}},
        FaultCase{"LeakTexture", {}}),
    [](const auto& info) { return std::string(info.param.label); });

// The instance is reset inside the block, so it is deinstantiated before the second census is
// taken.
TEST_F(PluginHostTest, LeakedTextureShowsInTheCensus) {
    HostFramebuffer target(32, 16);
    const GLObjectCensus before = GLObjectCensus::take();
    {
        PluginInstance& inst = instantiate();
        inst.setParameterFromText("Misbehave", "LeakTexture");
        ASSERT_TRUE(inst.process(target).ok);
        instance.reset();
    }
    EXPECT_THAT(describeLeaks(before, GLObjectCensus::take()), ElementsAre(StartsWith("textures: 1 new")));

    // Without the fault, instantiate .. deinstantiate leaves nothing.
    const GLObjectCensus clean = GLObjectCensus::take();
    {
        PluginInstance& inst = instantiate();
        ASSERT_TRUE(inst.process(target).ok);
        instance.reset();
    }
    EXPECT_THAT(describeLeaks(clean, GLObjectCensus::take()), IsEmpty());
}

// Errors while loading and starting a module say what went wrong and where.
TEST(PluginHostErrors, NameTheirCause) {
    // This test has no fixture, so it makes its own context. Each path is opened and instantiated,
    // and the HostError text is returned.
    auto gl = GLContext::create();
    PluginLog::setEcho(false);
    auto messageOf = [&](const std::string& path) -> std::string {
        try {
            auto host = PluginHost::open(path, gl.get());
            host->instantiate(64, 64);
        } catch (const HostError& error) {
            return error.what();
        }
        return "(no error)";
    };
    EXPECT_THAT(messageOf("/nonexistent/Orin_Petalfall.so"),
                HasSubstr("plugin module not found: '/nonexistent/Orin_Petalfall.so'"));
    // NOT_A_PLUGIN_MODULE loads as a library but has no plugMain.
    EXPECT_THAT(messageOf(NOT_A_PLUGIN_MODULE), HasSubstr("does not export plugMain"));

    ::setenv("FAKE_EFFECT_API_MAJOR", "1", 1);
    // Only the major version is overridden, so the fake reports 1.1.
    EXPECT_THAT(messageOf(kFakeModule), HasSubstr("plugin API version 1.1, this host needs 2.x"));
    ::unsetenv("FAKE_EFFECT_API_MAJOR");

    ::setenv("FAKE_EFFECT_FAIL_INSTANTIATE", "1", 1);
    // The failure message carries the requested size, here 64x64.
    EXPECT_THAT(messageOf(kFakeModule), HasSubstr("INSTANTIATE_GL(64x64) failed"));
    ::unsetenv("FAKE_EFFECT_FAIL_INSTANTIATE");
}

}  // namespace
}  // namespace orin::host::testing
