// The plugin as a guest in the host's context: whatever state the host left
// on when it calls PROCESS_OPENGL (blending or a partial colour mask on any
// draw buffer, scissor, face culling, a depth test, a pixel-unpack buffer,
// another texture unit, its own clear colour), the frames come out exactly as from a clean entry,
// and every piece of state is as the host left it afterwards, except the
// program and the active texture unit, which the host contract asks back as
// 0 and unit 0.
//
// Each case starts a fresh instance, so the state is also in place while the
// first frame allocates and clears its targets. Runs with FX_DEMO_CLOCK set
// so that every frame is a pure function of its inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "PluginFixture.h"

namespace orin::testing {
namespace {

constexpr std::uint32_t kWidth = 96;
constexpr std::uint32_t kHeight = 54;
constexpr int kFrames = 3;

// A host's own settings, put in place before each frame and taken away after.
struct HostSetting {
    const char* what;
    std::function<void(GLuint hostFramebuffer)> apply;
    std::function<void()> remove;
};

// A depth buffer cleared to the near plane under the host's framebuffer:
// with the host's depth test on, any fragment of a draw would fail it.
class NearDepthBuffer {
public:
    void attach(GLuint framebuffer) {
        glGenRenderbuffers(1, &renderbuffer_);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, GLsizei(kWidth), GLsizei(kHeight));
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        framebuffer_ = framebuffer;
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer_);
        glClearDepth(0.0);
        glClear(GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
        glEnable(GL_DEPTH_TEST);
    }
    void detach() {
        glDisable(GL_DEPTH_TEST);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        glDeleteRenderbuffers(1, &renderbuffer_);
        renderbuffer_ = 0;
    }

private:
    GLuint renderbuffer_ = 0;
    GLuint framebuffer_ = 0;
};

NearDepthBuffer gDepthBuffer;
GLuint gUnpackBuffer = 0;

const std::vector<HostSetting>& hostSettings() {
    static const std::vector<HostSetting> settings = {
        {"scissor box over one corner",
         [](GLuint) {
             glEnable(GL_SCISSOR_TEST);
             glScissor(0, 0, 8, 8);
         },
         [] {
             glDisable(GL_SCISSOR_TEST);
             glScissor(0, 0, GLsizei(kWidth), GLsizei(kHeight));
         }},
        {"additive blending",
         [](GLuint) {
             glEnable(GL_BLEND);
             glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
             glBlendEquationSeparate(GL_FUNC_ADD, GL_MAX);
         },
         [] {
             glDisable(GL_BLEND);
             glBlendFunc(GL_ONE, GL_ZERO);
             glBlendEquation(GL_FUNC_ADD);
         }},
        {"red and alpha writes off", [](GLuint) { glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_FALSE); },
         [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        // Blending and the colour mask are kept per draw buffer: a pass that
        // writes a second buffer meets these, which buffer 0's state hides.
        {"draw buffer 1 keeps what it holds (blending ZERO, ONE)",
         [](GLuint) {
             glEnablei(GL_BLEND, 1);
             glBlendFunci(1, GL_ZERO, GL_ONE);
         },
         [] {
             glDisablei(GL_BLEND, 1);
             glBlendFunci(1, GL_ONE, GL_ZERO);
         }},
        {"draw buffer 1 writes no channel", [](GLuint) { glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE); },
         [] { glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
        {"blending on draw buffer 0 only",
         [](GLuint) {
             glEnablei(GL_BLEND, 0);
             glBlendFunci(0, GL_ONE, GL_ONE);
         },
         [] {
             glDisablei(GL_BLEND, 0);
             glBlendFunci(0, GL_ONE, GL_ZERO);
         }},
        {"front faces culled",
         [](GLuint) {
             glEnable(GL_CULL_FACE);
             glCullFace(GL_FRONT);
         },
         [] {
             glDisable(GL_CULL_FACE);
             glCullFace(GL_BACK);
         }},
        {"depth test against a near depth buffer", [](GLuint framebuffer) { gDepthBuffer.attach(framebuffer); },
         [] { gDepthBuffer.detach(); }},
        {"pixel-unpack buffer bound",
         [](GLuint) {
             glGenBuffers(1, &gUnpackBuffer);
             glBindBuffer(GL_PIXEL_UNPACK_BUFFER, gUnpackBuffer);
             glBufferData(GL_PIXEL_UNPACK_BUFFER, 16, nullptr, GL_STREAM_DRAW);
         },
         [] {
             glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
             glDeleteBuffers(1, &gUnpackBuffer);
         }},
        {"texture unit 3 active", [](GLuint) { glActiveTexture(GL_TEXTURE3); },
         [] { glActiveTexture(GL_TEXTURE0); }},
        {"own clear colour", [](GLuint) { glClearColor(0.25f, 0.5f, 0.75f, 1.0f); },
         [] { glClearColor(0.0f, 0.0f, 0.0f, 0.0f); }},
    };
    return settings;
}

struct Scenario {
    const char* name;
    std::vector<std::pair<std::string, std::string>> parameters;
};

// Full scale draws straight into the host's framebuffer; half scale clears a
// scene target and blits it; motion reveal allocates the reveal history.
const Scenario kScenarios[] = {
    {"full scale", {{"Render_Scale", "Full"}}},
    {"half scale with motion reveal", {{"Render_Scale", "50%"}, {"Motion_Mode", "Motion"}}},
};

// State entries the host contract asks back in a fixed form rather than as
// they were.
bool contractEntry(const std::string& name) { return name == "GL_CURRENT_PROGRAM" || name == "GL_ACTIVE_TEXTURE"; }

class HostStateTest : public PluginFixture {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("FX_DEMO_CLOCK"), nullptr) << "run with FX_DEMO_CLOCK set";
        PluginFixture::SetUp();
        // This test compares the state itself, with the contract's two
        // exceptions.
        pluginHost = host::PluginHost::open(petalfallModulePath(), gl.get(), host::StateCheck::Off);
    }

    // The last of kFrames frames; `setting` (may be null) is in place around
    // every PROCESS_OPENGL, and the state after each call is checked.
    media::Image render(const Scenario& scenario, const HostSetting* setting) {
        auto instance = pluginHost->instantiate(kWidth, kHeight);
        for (const auto& [name, text] : scenario.parameters) instance->setParameterFromText(name, text);
        host::HostFramebuffer target(kWidth, kHeight);
        const ffgl::PlugMainFunc plugMain = pluginHost->module().plugMain();
        for (int frame = 0; frame < kFrames; ++frame) {
            const double t = 2.0 + frame / 60.0;
            host::InputTexture input =
                host::InputTexture::fromImage(media::makeDemoFrame(kWidth, kHeight, t, media::DemoKind::Alpha), 3, 3);
            instance->flushParameters();
            pluginHost->callPointer(ffgl::FF_SET_TIME, &t, instance->id());
            ffgl::SetBeatinfoStruct beat{120.0f, float(std::fmod(t * 0.5, 1.0))};
            pluginHost->callPointer(ffgl::FF_SET_BEATINFO, &beat, instance->id());

            glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
            glViewport(0, 0, GLsizei(kWidth), GLsizei(kHeight));
            if (setting) setting->apply(target.framebuffer());
            const host::GLStateSnapshot before = host::GLStateSnapshot::capture();

            ffgl::FFGLTextureStruct texture = input.description();
            ffgl::FFGLTextureStruct* textures[] = {&texture};
            ffgl::ProcessOpenGLStruct request{1, textures, target.framebuffer()};
            ffgl::FFMixed argument;
            argument.PointerValue = &request;
            EXPECT_EQ(plugMain(ffgl::FF_PROCESS_OPENGL, argument, instance->id()).UIntValue, ffgl::FF_SUCCESS);

            const host::GLStateSnapshot after = host::GLStateSnapshot::capture();
            for (const std::string& change : host::describeChanges(before, after))
                if (!contractEntry(change.substr(0, change.find(':'))))
                    ADD_FAILURE() << "frame " << frame << " changed " << change;
            EXPECT_EQ(after.find("GL_CURRENT_PROGRAM")->value[0], 0);
            EXPECT_EQ(after.find("GL_ACTIVE_TEXTURE")->value[0], GL_TEXTURE0);
            if (setting) setting->remove();
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            for (const std::string& error : gl->debugLog().errorTexts()) ADD_FAILURE() << "frame " << frame << ": " << error;
            gl->debugLog().clear();
        }
        return target.readImage();
    }
};

TEST_F(HostStateTest, FramesComeOutAsFromACleanEntryAndTheHostStateStays) {
    for (const Scenario& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        const media::Image clean = render(scenario, nullptr);
        for (const HostSetting& setting : hostSettings()) {
            SCOPED_TRACE(setting.what);
            const media::Image out = render(scenario, &setting);
            int differing = 0;
            for (std::size_t i = 0; i < out.pixels.size(); ++i) differing += out.pixels[i] != clean.pixels[i];
            EXPECT_EQ(differing, 0) << "bytes that differ from the frame rendered from a clean entry";
        }
    }
}

}  // namespace
}  // namespace orin::testing
