// The quick-start layer every effect builds on. It owns the effect's main
// program and the full-screen quad, runs the frame clock and sends the
// standard uniforms ("resolution", "time", "deltaTime", "frame", "bpm",
// "phase") and one float uniform per parameter before each frame's render
// hook. Subclasses register parameters and the main program's fragment code
// in their constructor (no GL there) and take over the three hooks.
#pragma once

#include <string>
#include <vector>

#include "ffgl/CFFGLPlugin.h"
#include "ffgl/FrameClock.h"
#include "ffgl/Param.h"
#include "ffgl/ScreenQuad.h"
#include "ffgl/ShaderProgram.h"

namespace ffgl {

class Plugin : public CFFGLPlugin {
public:
    Plugin(uint32 minInputs, uint32 maxInputs);
    ~Plugin() override;

    // Host calls.
    FFResult InitGL(const FFGLViewportStruct& viewport) final;
    FFResult ProcessOpenGL(const ProcessOpenGLStruct& frame) final;
    FFResult DeInitGL() final;
    FFResult SetTime(double seconds) final;
    FFResult SetBeatInfo(float bpm, float barPhase) final;

    const FrameClock& clock() const { return clock_; }
    // The complete fragment text of the main program: prologue, one uniform
    // per parameter, then the effect's fragment code.
    std::string mainFragmentText() const;
    static const char* mainVertexText();

protected:
    void AddParam(const ParamRange& param) { addParameter(param); }
    void AddParam(const ParamOption& param) { addParameter(param); }
    void SetFragmentShader(std::string code) { fragmentCode_ = std::move(code); }
    const std::string& FragmentShader() const { return fragmentCode_; }

    // GL-initialisation hook: runs after the main program and the quad exist.
    virtual FFResult Init() { return FF_SUCCESS; }
    // Per-frame render hook: runs with the main program bound and every
    // standard and parameter uniform sent.
    virtual FFResult Render(const ProcessOpenGLStruct& frame) = 0;
    // GL-release hook: runs after the main program and quad are released,
    // with the instance's context current or, when a host tears down from
    // the wrong one, with another context (or none): it releases every GL
    // owner and makes no other GL call (owners delete only in their own
    // context).
    virtual void Clean() {}

    const ShaderProgram& MainProgram() const { return mainProgram_; }
    const ScreenQuad& Quad() const { return quad_; }
    double HostTime() const { return clock_.hostTime; }
    float BarPhase() const { return clock_.barPhase; }

private:
    // Where the standard and parameter uniforms live in the main program,
    // looked up once after it is compiled.
    struct StandardUniforms {
        Uniform resolution, time, deltaTime, frame, bpm, phase;
        std::vector<Uniform> parameters;  // by parameter index
    };

    void sendStandardUniforms() const;
    void releaseSdkResources();

    std::string fragmentCode_;
    ShaderProgram mainProgram_;
    StandardUniforms standardUniforms_;
    const void* context_ = nullptr;  // the GL context of the instance's objects
    ScreenQuad quad_;
    FrameClock clock_;
};

// Effects take exactly one input.
class Effect : public Plugin {
public:
    Effect() : Plugin(1, 1) {}
};

// The prologue placed before every effect's fragment code.
std::string fragmentPrologue();

}  // namespace ffgl
