// A test module that writes the standard uniforms it receives into its
// output, so tests can read what the plugin layer sent: pixel column 0 gets
// (time, deltaTime, frame, bpm), column 1 gets (phase, resolution, 1).
#include <memory>

#include "ffgl/Plugin.h"
#include "ffgl/PluginInfo.h"
#include "ffgl/ScopedBindings.h"

namespace {

constexpr const char* kProbeFragment = R"(
void main()
{
    if (gl_FragCoord.x < 1.0)
        fragColor = vec4(time, deltaTime, float(frame), bpm);
    else
        fragColor = vec4(phase, resolution, 1.0);
}
)";

class ClockProbeEffect : public ffgl::Effect {
public:
    ClockProbeEffect() { SetFragmentShader(kProbeFragment); }

protected:
    ffgl::FFResult Render(const ffgl::ProcessOpenGLStruct&) override {
        Quad().draw();
        return ffgl::FF_SUCCESS;
    }
};

std::unique_ptr<ffgl::CFFGLPlugin> createProbe() { return std::make_unique<ClockProbeEffect>(); }

const ffgl::PluginInfo gProbeInfo({createProbe, "K7WC", "Orin ClockProbe", 2, 1, 1, 0, ffgl::FF_EFFECT, "", ""});

}  // namespace
