// A test module built on the framework, whose fragment code writes what the
// main pass hands it into its output, one value group per pixel column, so
// tests can read the main pass's wiring through the host boundary:
//   column 0: beatClock, fxInertiaPre, resolution
//   column 1: fieldTexel, maxUV
//   column 2: sizes of the textures on the maskField and motionField samplers
//   column 3: sizes of physField and revealField
//   column 4: sizes of the inertia field and of inputTexture
//   column 5: the motion field's content at the centre
//   column 6 and beyond: resolution / 256, which an 8-bit scene target
//             carries exactly enough to read back at reduced render scales
// A sampler with nothing to read shows the 1 x 1 empty texture's size.
// The code never spells out "inertia" or "bodyVel", so the framework applies
// its generic inertia as it does for Petalfall. Its main pass costs next to
// nothing, which also makes it the benchmark's probe of the field stage.
#include <memory>

#include "ffgl/PluginInfo.h"
#include "framework/FXBase.h"

namespace {

constexpr const char* kWiringProbeSource = R"(
#define JOIN(a, b) a##b
void main()
{
    int column = int(gl_FragCoord.x);
    if (column == 0)
        fragColor = vec4(beatClock, fxInertiaPre, resolution);
    else if (column == 1)
        fragColor = vec4(fieldTexel, maxUV);
    else if (column == 2)
        fragColor = vec4(vec2(textureSize(maskField, 0)), vec2(textureSize(motionField, 0)));
    else if (column == 3)
        fragColor = vec4(vec2(textureSize(physField, 0)), vec2(textureSize(revealField, 0)));
    else if (column == 4)
        fragColor = vec4(vec2(textureSize(JOIN(iner, tiaField), 0)), vec2(textureSize(inputTexture, 0)));
    else if (column == 5)
        fragColor = texture(motionField, vec2(0.5));
    else
        fragColor = vec4(resolution / 256.0, 0.0, 1.0);
}
)";

class WiringProbeEffect : public orin::FXBase {
public:
    WiringProbeEffect() { ConfigureEffect(kWiringProbeSource, 0, orin::MaskDefault::PersonAlpha); }
};

std::unique_ptr<ffgl::CFFGLPlugin> createProbe() { return std::make_unique<WiringProbeEffect>(); }

const ffgl::PluginInfo gProbeInfo({createProbe, "K7WW", "Orin WiringProbe", 2, 1, 1, 0, ffgl::FF_EFFECT, "", ""});

}  // namespace
