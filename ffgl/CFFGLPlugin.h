// One plugin instance as the entry-point dispatcher sees it: the host calls
// that concern an instance, each a virtual the layers above may take over.
#pragma once

#include <string>

#include "ffgl/CFFGLPluginManager.h"
#include "ffgl/FFGLTypes.h"

namespace ffgl {



class CFFGLPlugin : public CFFGLPluginManager {
public:
    CFFGLPlugin(uint32 minInputs, uint32 maxInputs) : minInputs_(minInputs), maxInputs_(maxInputs) {}
    ~CFFGLPlugin() override = default;

    uint32 minInputs() const { return minInputs_; }
    uint32 maxInputs() const { return maxInputs_; }

    // GL initialisation with the host's viewport; the host's context is current.
    virtual FFResult InitGL(const FFGLViewportStruct& viewport) {
        viewport_ = viewport;
        return FF_SUCCESS;
    }
    virtual FFResult ProcessOpenGL(const ProcessOpenGLStruct& frame) = 0;
    virtual FFResult DeInitGL() { return FF_SUCCESS; }
    virtual FFResult Resize(const FFGLViewportStruct& viewport) {
        viewport_ = viewport;
        return FF_SUCCESS;
    }
    virtual FFResult SetTime(double seconds) = 0;
    virtual FFResult SetBeatInfo(float bpm, float barPhase) = 0;
    virtual void SetHostInfo(const char* name, const char* version) {
        hostName_ = name ? name : "";
        hostVersion_ = version ? version : "";
    }
    virtual void SetSampleRate(uint32 rate) { sampleRate_ = rate; }
    // 1 when the input is in use, 0 when not, FF_FAIL past the last input.
    uint32 GetInputStatus(uint32 index) const { return index < maxInputs_ ? FF_TRUE : FF_FAIL; }

    // The last viewport the host gave (initialisation or resize).
    const FFGLViewportStruct& currentViewport() const { return viewport_; }

    // Per-instance storage for strings handed to the host by pointer; valid
    // until the next such call on this instance.
    const char* keepForHost(std::string text) {
        hostText_ = std::move(text);
        return hostText_.c_str();
    }

private:
    uint32 minInputs_;
    uint32 maxInputs_;
    FFGLViewportStruct viewport_{0, 0, 0, 0};
    std::string hostName_;
    std::string hostVersion_;
    uint32 sampleRate_ = 0;
    std::string hostText_;
};

}  // namespace ffgl
