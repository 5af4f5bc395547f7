#include "ffgl/Plugin.h"

#include <string>

#include "ffgl/GL.h"
#include "ffgl/GLLoader.h"
#include "ffgl/Log.h"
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
    std::string error;
    if (!loadGLEntryPoints(&error)) {
        logLine(error);
        return FF_FAIL;
    }
    if (!mainProgram_.compile(mainVertexText(), mainFragmentText(), "main") || !quad_.create()) {
        releaseSdkResources();
        return FF_FAIL;
    }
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
    clock_.advance(hostClockMode(), systemClockNowNs());
    glUseProgram(mainProgram_.id());
    sendStandardUniforms();
    const FFResult result = Render(frame);
    glUseProgram(0);
    return result;
}

void Plugin::sendStandardUniforms() const {
    const FFGLViewportStruct& viewport = currentViewport();
    mainProgram_.setVec2("resolution", static_cast<float>(viewport.width), static_cast<float>(viewport.height));
    mainProgram_.setFloat("time", clock_.time);
    mainProgram_.setFloat("deltaTime", clock_.deltaTime);
    mainProgram_.setInt("frame", clock_.frame);
    mainProgram_.setFloat("bpm", clock_.bpm);
    mainProgram_.setFloat("phase", clock_.barPhase);
    for (int i = 0; i < parameterCount(); ++i) {
        const uint32 index = static_cast<uint32>(i);
        mainProgram_.setFloat(parameter(index)->name.c_str(), parameterValue(index));
    }
}

FFResult Plugin::DeInitGL() {
    releaseSdkResources();
    Clean();
    return FF_SUCCESS;
}

void Plugin::releaseSdkResources() {
    mainProgram_.release();
    quad_.release();
}

FFResult Plugin::SetTime(double seconds) {
    clock_.hostTime = seconds;
    return FF_SUCCESS;
}

FFResult Plugin::SetBeatInfo(float bpm, float barPhase) {
    clock_.bpm = bpm;
    clock_.barPhase = barPhase;
    return FF_SUCCESS;
}

}  // namespace ffgl
