// The Petalfall module as a host sees it: registration, parameter metadata,
// instance lifetime, frames on a padded input with the GL state handed back,
// and the entry point's refusal of everything malformed.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "PluginFixture.h"
#include "orin_version.h"

namespace orin::testing {
namespace {

using ffgl::FF_FAIL;
using ffgl::FF_SUCCESS;
using ffgl::FFMixed;

// Wrap an unsigned value or a pointer in FFMixed, the union every call to the entry point takes
// and returns.
FFMixed value(ffgl::uint32 v) { return ffgl::mixedFromUInt(v); }
FFMixed pointer(const void* p) { return ffgl::mixedFromPointer(p); }

// Each test opens the module afresh through the fixture's open and works through the returned
// host.
class BoundaryTest : public PluginFixture {};

// Checks the registration a host reads: FFGL API 2.1, the ID "K7W3", the name, the effect type,
// the plugin version from the build's version header, empty description and about, host-time use,
// exactly one input, and bottom-left texture orientation.
TEST_F(BoundaryTest, RegistersAsOrinPetalfall) {
    host::PluginHost& h = open(petalfallModulePath());
    const host::PluginInfo& info = h.info();
    EXPECT_EQ(info.apiMajor, 2u);
    EXPECT_EQ(info.apiMinor, 1u);
    EXPECT_EQ(info.uniqueId, "K7W3");
    EXPECT_EQ(info.name, "Orin Petalfall");
    EXPECT_EQ(info.type, ffgl::FF_EFFECT);
    // The release version of the build, 1.0 for 1.0.0.
    EXPECT_EQ(info.pluginMajor, unsigned(ORIN_VERSION_MAJOR));
    EXPECT_EQ(info.pluginMinor, unsigned(ORIN_VERSION_MINOR));
    EXPECT_EQ(info.description, "");
    EXPECT_EQ(info.about, "");
    EXPECT_TRUE(info.usesHostTime);
    EXPECT_EQ(info.minInputs, 1u);
    EXPECT_EQ(info.maxInputs, 1u);
    EXPECT_FALSE(info.topLeftTextureOrientation);

    // The raw struct: the name is NUL-padded to 16 bytes.
    auto* raw = static_cast<const ffgl::PluginInfoStruct*>(h.call(ffgl::FF_GET_INFO, value(0)).PointerValue);
    // The 14-character name is compared over all 16 bytes, so both a wrong name and anything but
    // NULs in the last two bytes fail.
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(std::memcmp(raw->PluginName, "Orin Petalfall\0\0", 16), 0);
    auto* extended =
        static_cast<const ffgl::PluginExtendedInfoStruct*>(h.call(ffgl::FF_GET_EXTENDED_INFO, value(0)).PointerValue);
    // The extended info carries no data block: size 0 and a null pointer.
    ASSERT_NE(extended, nullptr);
    EXPECT_EQ(extended->FreeFrameExtendedDataSize, 0u);
    EXPECT_EQ(extended->FreeFrameExtendedDataBlock, nullptr);
}

// 23 parameters, with Palette at index 0 and Render_Scale at index 22, the last.
TEST_F(BoundaryTest, HostLearnsTheParameterList) {
    host::PluginHost& h = open(petalfallModulePath());
    const host::ParameterTable& table = h.parameters();
    ASSERT_EQ(table.size(), 23u);
    EXPECT_EQ(table[0].name, "Palette");
    EXPECT_EQ(table[22].name, "Render_Scale");

    // Palette is an option list whose four labels map to the values 0 to 3, with the range 0 to 3
    // to match.
    const host::ParameterInfo& palette = table.find("Palette");
    EXPECT_EQ(palette.type, ffgl::FF_TYPE_OPTION);
    EXPECT_EQ(palette.elementLabels, (std::vector<std::string>{"Purple", "Pink", "Gold", "Cyan"}));
    EXPECT_EQ(palette.elementValues, (std::vector<float>{0, 1, 2, 3}));
    EXPECT_FLOAT_EQ(palette.minValue, 0.0f);
    EXPECT_FLOAT_EQ(palette.maxValue, 3.0f);

    // Size is a standard slider defaulting to 0.085 inside 0.02 to 0.2.
    const host::ParameterInfo& size = table.find("Size");
    EXPECT_EQ(size.type, ffgl::FF_TYPE_STANDARD);
    EXPECT_FLOAT_EQ(size.defaultValue, 0.085f);
    EXPECT_FLOAT_EQ(size.minValue, 0.02f);
    EXPECT_FLOAT_EQ(size.maxValue, 0.2f);

    const host::ParameterInfo& scope = table.find("Scope");
    EXPECT_FLOAT_EQ(scope.defaultValue, 1.0f) << "Person";
    EXPECT_EQ(table.find("Mask_Source").elementLabels[0], "Alpha (OrinAlpha)");
    // No parameter is hidden or placed in a group.
    for (const host::ParameterInfo& parameter : table.all()) {
        EXPECT_TRUE(parameter.visible) << parameter.name;
        EXPECT_EQ(parameter.group, "") << parameter.name;
    }

    // Display names come from an instance (code 51).
    auto instance = h.instantiate(64, 36);
    // With an instance live, display names replace the underscore in the registered name with a
    // space: "Body_Tint" becomes "Body Tint". A name without one, like "Mix", is unchanged.
    EXPECT_EQ(table.find("Body_Tint").displayName, "Body Tint");
    EXPECT_EQ(table.find("Luma_Key").displayName, "Luma Key");
    EXPECT_EQ(table.find("Mix").displayName, "Mix");
}

// The 16-byte buffer is filled with 'x' and the request allows 3 bytes for parameter 5. The plugin
// must write "Bod" and leave the fourth byte as 'x', writing neither past the limit nor a
// terminator of its own.
TEST_F(BoundaryTest, DisplayNameCopiesAtMostWhatTheHostAllows) {
    host::PluginHost& h = open(petalfallModulePath());
    auto instance = h.instantiate(64, 36);
    char buffer[16] = {};
    std::memset(buffer, 'x', sizeof buffer);
    ffgl::GetStringStruct request{5, buffer, 3};  // "Body Tint"
    EXPECT_EQ(h.call(ffgl::FF_GET_PARAM_DISPLAY_NAME, pointer(&request), instance->id()).UIntValue, FF_SUCCESS);
    EXPECT_EQ(std::string(buffer, 4), "Bodx") << "three bytes and no terminator of its own";
}

// An object census is taken before the instance exists and after it is gone. Any GL object
// describeLeaks finds left over is reported as a failure. Three frames at 160x90 run on padded
// input textures, each checked by expectCleanFrame.
TEST_F(BoundaryTest, FramesOnAPaddedInputRestoreTheHostState) {
    host::PluginHost& h = open(petalfallModulePath());
    const host::GLObjectCensus before = host::GLObjectCensus::take();
    {
        auto instance = h.instantiate(160, 90);
        host::HostFramebuffer target(160, 90);
        for (int frame = 0; frame < 3; ++frame) {
            const media::Image picture = media::makeDemoFrame(160, 90, frame / 30.0, media::DemoKind::Alpha);
            host::InputTexture input = host::InputTexture::fromImage(picture, 37, 21);
            // The target is cleared to magenta before every frame.
            target.clear(1.0f, 0.0f, 1.0f, 1.0f);
            instance->setTime(frame / 30.0);
            expectCleanFrame(instance->process(input, target));
        }
        // The padding is magenta; a plugin that sampled past the picture
        // would show it at the top and right edges.
        const media::Image out = target.readImage();
        // Walks the rightmost column of the output. Red and blue above 200 with green below 60
        // count as magenta.
        for (std::uint32_t y = 0; y < out.height; ++y) {
            const std::uint8_t* p = out.at(out.width - 1, y);
            EXPECT_FALSE(p[0] > 200 && p[1] < 60 && p[2] > 200) << "padding visible at row " << y;
        }
        // Landmarks are taken at 2/30 s, the time of the last frame processed, so the torso point
        // matches what was drawn last. Its alpha must exceed 100.
        const media::DemoLandmarks body = media::demoLandmarks(160, 90, 2 / 30.0);
        EXPECT_GT(out.at(std::uint32_t(body.torsoX), std::uint32_t(body.torsoY))[3], 100) << "the performer is drawn";
        // Deinstantiating inside the scope, before the second census, means the census sees the
        // instance's objects freed.
        EXPECT_TRUE(instance->deinstantiate());
    }
    const host::GLObjectCensus after = host::GLObjectCensus::take();
    for (const std::string& leak : host::describeLeaks(before, after)) ADD_FAILURE() << leak;
}

// Two instances get different ids. After the first is deinstantiated the second still renders, so
// removing one instance leaves what they share in place.
TEST_F(BoundaryTest, InstancesComeAndGoIndependently) {
    host::PluginHost& h = open(petalfallModulePath());
    auto first = h.instantiate(96, 54);
    auto second = h.instantiate(96, 54);
    EXPECT_NE(first->id(), second->id());
    host::HostFramebuffer target(96, 54);
    host::InputTexture input = host::InputTexture::fromImage(media::makeDemoFrame(96, 54, 0.0, media::DemoKind::Alpha));
    expectCleanFrame(first->process(input, target));
    EXPECT_TRUE(first->deinstantiate());
    expectCleanFrame(second->process(input, target));  // the shared program lives on
    EXPECT_TRUE(second->deinstantiate());
}

// Everything malformed a host can send is refused and changes nothing.
TEST_F(BoundaryTest, RefusesBadIdsPointersIndicesAndCodes) {
    host::PluginHost& h = open(petalfallModulePath());
    auto instance = h.instantiate(64, 36);
    // Three kinds of id that are not a live instance follow: the address of a local int the module
    // never handed out, and the id of an instance already deinstantiated.
    void* live = instance->id();
    int foreignObject = 0;
    void* foreign = &foreignObject;
    auto stale = h.instantiate(64, 36);
    void* staleId = stale->id();
    ASSERT_TRUE(stale->deinstantiate());

    // Size (parameter 1) is recorded so the end of the test can show the refused calls changed
    // nothing.
    const float sizeBefore = instance->queryParameter(1);
    // Parameter 99 does not exist; there are 23.
    ffgl::SetParameterStruct badParameter{99, value(ffgl::floatBits(0.5f))};
    // A NaN for Size, an existing parameter, must still be refused.
    ffgl::SetParameterStruct nanValue{1, value(ffgl::floatBits(std::numeric_limits<float>::quiet_NaN()))};
    // Index 23 is one past the last parameter.
    ffgl::GetRangeStruct badRange{23, 0, 0};
    // Element 4 of Palette does not exist, since its elements run from 0 to 3.
    ffgl::GetParameterElementNameStruct badElement{0, 4};
    // Parameter 1 is a standard slider, not an option, so it has no element names.
    ffgl::GetParameterElementNameStruct notAnOption{1, 0};
    char buffer[8] = {};
    // All three display-name requests point at the same zeroed buffer. After the loop it must
    // still be all zeros.
    ffgl::GetStringStruct badDisplayName{23, buffer, sizeof buffer};
    ffgl::GetStringStruct zeroLength{0, buffer, 0};
    ffgl::GetStringStruct nullAddress{0, nullptr, 8};
    // Tries to change element 1 of Palette to 5.0, which must be refused.
    ffgl::SetParameterElementValueStruct elementValue{0, 1, value(ffgl::floatBits(5.0f))};

    struct Case {
        const char* what;
        ffgl::uint32 code;
        FFMixed input;
        void* instanceId;
        bool answersNullPointer;  // string calls answer NULL instead of FF_FAIL
    };
    // Each row gives the code, the input, the instance id (null for global calls) and how failure
    // is reported.
    const Case cases[] = {
        // Unknown and retired codes, with and without an instance.
        {"old initialise", 1, value(0), nullptr, false},
        {"retired 3", 3, value(0), nullptr, false},
        {"retired 11", 11, value(0), live, false},
        {"retired 12", 12, value(0), nullptr, false},
        {"retired 14", 14, value(0), nullptr, false},
        {"retired 24", 24, value(0), live, false},
        {"retired 30", 30, value(0), nullptr, false},
        {"unknown 52", 52, value(0), live, false},
        {"unknown huge", 0xFFFFFFF0u, value(0), nullptr, false},
        // Instance calls without a live instance.
        {"process, no instance", ffgl::FF_PROCESS_OPENGL, value(0), nullptr, false},
        {"get parameter, foreign id", ffgl::FF_GET_PARAMETER, value(0), foreign, false},
        {"set time, stale id", ffgl::FF_SET_TIME, value(0), staleId, false},
        {"deinstantiate, stale id", ffgl::FF_DEINSTANTIATE_GL, value(0), staleId, false},
        {"deinstantiate, foreign id", ffgl::FF_DEINSTANTIATE_GL, value(0), foreign, false},
        {"display text, no instance", ffgl::FF_GET_PARAMETER_DISPLAY, value(0), nullptr, true},
        {"num parameters, foreign id", ffgl::FF_GET_NUM_PARAMETERS, value(0), foreign, false},
        {"resize, foreign id", ffgl::FF_RESIZE, value(0), foreign, false},
        // NULL struct pointers.
        {"set parameter NULL", ffgl::FF_SET_PARAMETER, pointer(nullptr), live, false},
        {"process NULL", ffgl::FF_PROCESS_OPENGL, pointer(nullptr), live, false},
        {"set time NULL", ffgl::FF_SET_TIME, pointer(nullptr), live, false},
        {"resize NULL", ffgl::FF_RESIZE, pointer(nullptr), live, false},
        {"beat info NULL", ffgl::FF_SET_BEATINFO, pointer(nullptr), live, false},
        {"host info NULL", ffgl::FF_SET_HOSTINFO, pointer(nullptr), live, false},
        {"events NULL", ffgl::FF_GET_PARAMETER_EVENTS, pointer(nullptr), live, false},
        {"display name NULL", ffgl::FF_GET_PARAM_DISPLAY_NAME, pointer(nullptr), live, false},
        {"instantiate NULL", ffgl::FF_INSTANTIATE_GL, pointer(nullptr), nullptr, false},
        {"range NULL", ffgl::FF_GET_RANGE, pointer(nullptr), nullptr, false},
        {"element name NULL", ffgl::FF_GET_PARAMETER_ELEMENT_NAME, pointer(nullptr), nullptr, true},
        {"element value NULL", ffgl::FF_GET_PARAMETER_ELEMENT_VALUE, pointer(nullptr), nullptr, false},
        {"group NULL", ffgl::FF_GET_PARAM_GROUP, pointer(nullptr), nullptr, false},
        // Out-of-range indices.
        {"name 23", ffgl::FF_GET_PARAMETER_NAME, value(23), nullptr, true},
        {"default 23", ffgl::FF_GET_PARAMETER_DEFAULT, value(23), nullptr, false},
        {"type 23", ffgl::FF_GET_PARAMETER_TYPE, value(23), nullptr, false},
        {"elements 23", ffgl::FF_GET_NUM_PARAMETER_ELEMENTS, value(23), nullptr, false},
        {"visibility 23", ffgl::FF_GET_PARAMETER_VISIBILITY, value(23), live, false},
        {"usage 99", ffgl::FF_GET_PARAMETER_USAGE, value(99), nullptr, false},
        {"display text 23", ffgl::FF_GET_PARAMETER_DISPLAY, value(23), live, true},
        {"get parameter 23", ffgl::FF_GET_PARAMETER, value(23), live, false},
        {"set parameter 99", ffgl::FF_SET_PARAMETER, pointer(&badParameter), live, false},
        {"set parameter NaN", ffgl::FF_SET_PARAMETER, pointer(&nanValue), live, false},
        {"range 23", ffgl::FF_GET_RANGE, pointer(&badRange), nullptr, false},
        {"element 4 of Palette", ffgl::FF_GET_PARAMETER_ELEMENT_NAME, pointer(&badElement), nullptr, true},
        {"element value 4", ffgl::FF_GET_PARAMETER_ELEMENT_VALUE, pointer(&badElement), live, false},
        {"element of a range", ffgl::FF_GET_PARAMETER_ELEMENT_NAME, pointer(&notAnOption), nullptr, true},
        {"display name 23", ffgl::FF_GET_PARAM_DISPLAY_NAME, pointer(&badDisplayName), live, false},
        {"display name, 0 bytes", ffgl::FF_GET_PARAM_DISPLAY_NAME, pointer(&zeroLength), live, false},
        {"display name, no buffer", ffgl::FF_GET_PARAM_DISPLAY_NAME, pointer(&nullAddress), live, false},
        {"input 1", ffgl::FF_GET_INPUT_STATUS, value(1), live, false},
        {"element values are fixed", ffgl::FF_SET_PARAMETER_ELEMENT_VALUE, pointer(&elementValue), live, false},
        {"enable unknown cap", ffgl::FF_ENABLE_PLUGIN_CAP, value(99), live, false},
        {"separator index", ffgl::FF_GET_SEPARATOR_ELEMENT_INDEX, value(0), nullptr, false},
        {"thumbnail", ffgl::FF_GET_THUMBNAIL, value(0), nullptr, false},
    };
    // String-returning calls must answer a fail pointer; every other call must answer FF_FAIL.
    for (const Case& c : cases) {
        const FFMixed result = h.call(c.code, c.input, c.instanceId);
        if (c.answersNullPointer)
            EXPECT_TRUE(host::PluginHost::isFailPointer(result)) << c.what;
        else
            EXPECT_EQ(result.UIntValue, FF_FAIL) << c.what;
    }
    // None of the refused display-name requests wrote even one byte of buffer.
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '\0')) << "nothing was written";

    // The live instance is untouched and still renders.
    EXPECT_FLOAT_EQ(instance->queryParameter(1), sizeBefore);
    // The live instance still renders a clean frame after every refusal.
    host::HostFramebuffer target(64, 36);
    host::InputTexture input = host::InputTexture::fromImage(media::makeDemoFrame(64, 36, 0.0, media::DemoKind::Alpha));
    expectCleanFrame(instance->process(input, target));
}

// Initialising twice succeeds, and so does deinitialising. Metadata still answers afterwards: 23
// parameters, index 8 named "Mix". Initialising again then succeeds too.
TEST_F(BoundaryTest, RepeatedInitialisationAndQueriesWithoutItAreTolerated) {
    host::PluginHost& h = open(petalfallModulePath());
    EXPECT_EQ(h.call(ffgl::FF_INITIALISE_V2, value(0)).UIntValue, FF_SUCCESS);
    EXPECT_EQ(h.call(ffgl::FF_INITIALISE_V2, value(0)).UIntValue, FF_SUCCESS);
    EXPECT_EQ(h.call(ffgl::FF_DEINITIALISE, value(0)).UIntValue, FF_SUCCESS);
    // A host that skips initialisation still gets its metadata.
    EXPECT_EQ(h.call(ffgl::FF_GET_NUM_PARAMETERS, value(0)).UIntValue, 23u);
    const char* name = static_cast<const char*>(h.call(ffgl::FF_GET_PARAMETER_NAME, value(8)).PointerValue);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Mix");
    EXPECT_EQ(h.call(ffgl::FF_INITIALISE_V2, value(0)).UIntValue, FF_SUCCESS);
}

// Host info, sample rate, connect, disconnect, the set-time capability and a resize to 128x72 all
// succeed. Input 0 reports status 1. Event queries report 0 events both with no buffer and with a
// 4-slot buffer. There are no separators and parameter 0 has usage 0. The standard parameter 1
// counts as one element.
TEST_F(BoundaryTest, AnswersTheOptionalCallsAHostMakes) {
    host::PluginHost& h = open(petalfallModulePath());
    auto instance = h.instantiate(64, 36);
    void* id = instance->id();
    ffgl::SetHostinfoStruct hostInfo{"Test Host", "1.0"};
    ffgl::GetParamEventsStruct countOnly{7, nullptr};
    ffgl::ParamEventStruct events[4] = {};
    ffgl::GetParamEventsStruct fill{4, events};
    ffgl::FFGLViewportStruct resized{0, 0, 128, 72};
    EXPECT_EQ(h.call(ffgl::FF_SET_HOSTINFO, pointer(&hostInfo), id).UIntValue, FF_SUCCESS);
    EXPECT_EQ(h.call(ffgl::FF_SET_SAMPLERATE, value(48000), id).UIntValue, FF_SUCCESS);
    EXPECT_EQ(h.call(ffgl::FF_CONNECT, value(0), id).UIntValue, FF_SUCCESS);
    EXPECT_EQ(h.call(ffgl::FF_DISCONNECT, value(0), id).UIntValue, FF_SUCCESS);
    EXPECT_EQ(h.call(ffgl::FF_GET_INPUT_STATUS, value(0), id).UIntValue, 1u);
    EXPECT_EQ(h.call(ffgl::FF_ENABLE_PLUGIN_CAP, value(ffgl::FF_CAP_SET_TIME), id).UIntValue, FF_SUCCESS);
    EXPECT_EQ(h.call(ffgl::FF_GET_PARAMETER_EVENTS, pointer(&countOnly), id).UIntValue, FF_SUCCESS);
    EXPECT_EQ(countOnly.numEvents, 0u);
    EXPECT_EQ(h.call(ffgl::FF_GET_PARAMETER_EVENTS, pointer(&fill), id).UIntValue, FF_SUCCESS);
    EXPECT_EQ(fill.numEvents, 0u);
    EXPECT_EQ(h.call(ffgl::FF_GET_NUM_ELEMENT_SEPARATORS, value(0)).UIntValue, 0u);
    EXPECT_EQ(h.call(ffgl::FF_GET_PARAMETER_USAGE, value(0)).UIntValue, 0u);
    EXPECT_EQ(h.call(ffgl::FF_GET_NUM_PARAMETER_ELEMENTS, value(1)).UIntValue, 1u);
    EXPECT_EQ(h.call(ffgl::FF_RESIZE, pointer(&resized), id).UIntValue, FF_SUCCESS);
    // Option values travel as their label index; the display text is the label.
    instance->setParameterFromText("Palette", "Gold");
    instance->flushParameters();
    EXPECT_FLOAT_EQ(instance->queryParameter(0), 2.0f);
    const char* text = static_cast<const char*>(h.call(ffgl::FF_GET_PARAMETER_DISPLAY, value(0), id).PointerValue);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Gold");
}

}  // namespace
}  // namespace orin::testing
