// A minimal effect that draws its input unchanged. It is built beside the
// real plugin as a reference: benchmarks compare against it, and tests use it
// to check the plugin layer on its own.
#include <memory>

#include "ffgl/Plugin.h"
#include "ffgl/PluginInfo.h"
#include "ffgl/ScopedBindings.h"

namespace {

constexpr const char* kPassthroughFragment = R"(
void main()
{
    fragColor = texture(inputTexture, i_uv);
}
)";

class PassthroughEffect : public ffgl::Effect {
public:
    PassthroughEffect() {
        AddParam(ffgl::ParamRange("Gain", 1.0f, 0.0f, 1.0f));
        SetFragmentShader(kPassthroughFragment);
    }

protected:
    ffgl::FFResult Init() override {
        MainProgram().setSampler("inputTexture", 0);
        maxUV_ = MainProgram().uniform("maxUV");
        return ffgl::FF_SUCCESS;
    }

    ffgl::FFResult Render(const ffgl::ProcessOpenGLStruct& frame) override {
        if (frame.numInputTextures == 0 || !frame.inputTextures || !frame.inputTextures[0]) return ffgl::FF_FAIL;
        const ffgl::FFGLTextureStruct& input = *frame.inputTextures[0];
        if (input.HardwareWidth == 0 || input.HardwareHeight == 0) return ffgl::FF_FAIL;
        ffgl::ScopedProgramBinding programBinding(MainProgram().id());
        maxUV_.set(static_cast<float>(input.Width) / static_cast<float>(input.HardwareWidth),
                   static_cast<float>(input.Height) / static_cast<float>(input.HardwareHeight));
        ffgl::ScopedSamplerActivation unit(0);
        ffgl::Scoped2DTextureBinding texture(input.Handle);
        Quad().draw();
        return ffgl::FF_SUCCESS;
    }

private:
    ffgl::Uniform maxUV_;
};

std::unique_ptr<ffgl::CFFGLPlugin> createPassthrough() { return std::make_unique<PassthroughEffect>(); }

const ffgl::PluginInfo gPassthroughInfo({
    createPassthrough, "K7WP", "Orin Passthrough", 2, 1, 1, 0, ffgl::FF_EFFECT, "", "",
});

}  // namespace
