#include "ffgl/Plugin.h"

#include <cmath>
#include <string>

#include "ffgl/GL.h"
#include "ffgl/GLLoader.h"
#include "ffgl/Log.h"
#include "ffgl/Platform.h"
#include "ffgl_glsl.h"

namespace ffgl {

std::string fragmentPrologue() { return orin::glsl::prologue; }

Plugin::Plugin(uint32 minInputs, uint32 maxInputs) : CFFGLPlugin(minInputs, maxInputs) {
    clock_.startInstantNs = systemClockNowNs();
}

Plugin::~Plugin() = default;

const char* Plugin::mainVertexText() { return orin::glsl::main_vertex; }

std::string Plugin::mainFragmentText() const {
    std::string text = fragmentPrologue();
    for (int i = 0; i < parameterCount(); ++i) text += "uniform float " + parameter(static_cast<uint32>(i))->name + ";\n";
    text += fragmentCode_;
    return text;
}

FFResult Plugin::InitGL(const FFGLViewportStruct& viewport) {
    CFFGLPlugin::InitGL(viewport);
    // Every GL object of the instance lives in this context.
    context_ = platform::currentGLContext();
    if (!context_) return FF_FAIL;
    std::string error;
    if (!loadGLEntryPoints(&error)) {
        logLine(error);
        return FF_FAIL;
    }
    if (!mainProgram_.compile(mainVertexText(), mainFragmentText(), "main") || !quad_.create()) {
        releaseSdkResources();
        return FF_FAIL;
    }
    standardUniforms_.resolution = mainProgram_.uniform("resolution");
    standardUniforms_.time = mainProgram_.uniform("time");
    standardUniforms_.deltaTime = mainProgram_.uniform("deltaTime");
    standardUniforms_.frame = mainProgram_.uniform("frame");
    standardUniforms_.bpm = mainProgram_.uniform("bpm");
    standardUniforms_.phase = mainProgram_.uniform("phase");
    standardUniforms_.parameters.clear();
    for (int i = 0; i < parameterCount(); ++i)
        standardUniforms_.parameters.push_back(mainProgram_.uniform(parameter(static_cast<uint32>(i))->name.c_str()));
    if (Init() != FF_SUCCESS) {
        // Everything the attempt made goes again: the hook's own objects and ours.
        Clean();
        releaseSdkResources();
        return FF_FAIL;
    }
    return FF_SUCCESS;
}

FFResult Plugin::ProcessOpenGL(const ProcessOpenGLStruct& frame) {
    if (!mainProgram_.ready()) return FF_FAIL;
    // In another context (or none) the instance's names mean other objects
    // or nothing: the frame is refused before any GL call.
    if (platform::currentGLContext() != context_) return FF_FAIL;
    clock_.advance(hostClockMode(), systemClockNowNs());
    glUseProgram(mainProgram_.id());
    sendStandardUniforms();
    const FFResult result = Render(frame);
    glUseProgram(0);
    return result;
}

void Plugin::sendStandardUniforms() const {
    const FFGLViewportStruct& viewport = currentViewport();
    const StandardUniforms& uniforms = standardUniforms_;
    uniforms.resolution.set(static_cast<float>(viewport.width), static_cast<float>(viewport.height));
    uniforms.time.set(clock_.time);
    uniforms.deltaTime.set(clock_.deltaTime);
    uniforms.frame.set(static_cast<int>(clock_.frame));
    uniforms.bpm.set(clock_.bpm);
    uniforms.phase.set(clock_.barPhase);
    for (size_t i = 0; i < uniforms.parameters.size(); ++i)
        uniforms.parameters[i].set(parameterValue(static_cast<uint32>(i)));
}

FFResult Plugin::DeInitGL() {
    // Every owner deletes only in the context that made its objects, so in
    // another context (or none) this deletes nothing: the instance's objects
    // are left to their own context, and the owners are released all the same.
    const bool ownContext = platform::currentGLContext() == context_;
    releaseSdkResources();
    Clean();
    context_ = nullptr;
    return ownContext ? FF_SUCCESS : FF_FAIL;
}

void Plugin::releaseSdkResources() {
    mainProgram_.release();
    standardUniforms_ = StandardUniforms{};
    quad_.release();
}

FFResult Plugin::SetTime(double seconds) {
    // A host clock that is not a number would reach every temporal value.
    if (!std::isfinite(seconds)) return FF_FAIL;
    clock_.hostTime = seconds;
    return FF_SUCCESS;
}

FFResult Plugin::SetBeatInfo(float bpm, float barPhase) {
    if (!std::isfinite(bpm) || !std::isfinite(barPhase)) return FF_FAIL;
    clock_.bpm = bpm;
    clock_.barPhase = barPhase;
    return FF_SUCCESS;
}

}  // namespace ffgl
