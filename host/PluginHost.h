// Drives a plugin module through plugMain the way real hosts do, and checks
// the GL state contract around every call.
//
//   auto gl = GLContext::create();
//   auto host = PluginHost::open(path, gl.get());      // load + metadata
//   auto instance = host->instantiate(320, 180);       // INSTANTIATE_GL
//   instance->setParameterFromText("Palette", "Gold");
//   instance->setTime(0.5);
//   HostFramebuffer target(320, 180);
//   auto frame = instance->process(input, target);     // one host frame
//   EXPECT_TRUE(frame.ok);
//   EXPECT_THAT(frame.issues, IsEmpty());              // state + GL errors
//
// Opening runs, in order: GET_INFO (API major 2, effect or source),
// INITIALISE_V2, GET_EXTENDED_INFO, caps 5/10/11/16, GET_NUM_PARAMETERS, and
// per parameter NAME, TYPE, DEFAULT, RANGE, GROUP, VISIBILITY and for
// options the element count, names and values. Destroying the host sends
// DEINITIALISE and unloads the module.
//
// Lifetime: instances before their host, the host before the GL context.
// All calls on the thread where the context is current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ffgl/FFGLTypes.h"
#include "host/ParameterTable.h"
#include "host/PluginModule.h"

namespace orin::host {

class GLContext;
class PluginInstance;

// Which plugin calls get a GL state snapshot before and after. GL errors
// raised inside a call are always attributed when there is a context.
enum class StateCheck {
    EveryCall,    // debug default: tests always use this
    ProcessOnly,  // only PROCESS_OPENGL
    Off,          // benchmarks
};

struct PluginInfo {
    std::uint32_t apiMajor = 0, apiMinor = 0;
    std::string uniqueId;  // the 4 ID characters
    std::string name;      // up to 16 characters
    std::uint32_t type = 0;
    std::uint32_t pluginMajor = 0, pluginMinor = 0;  // extended info
    std::string description, about;
    bool usesHostTime = false;            // cap 5
    std::uint32_t minInputs = 0, maxInputs = 0;  // caps 10, 11
    bool topLeftTextureOrientation = false;      // cap 16
};

class PluginHost {
public:
    // Loads the module at `path` and runs the metadata sequence. `context`
    // (may be null: no GL checks) must be current. Throws HostError.
    static std::unique_ptr<PluginHost> open(const std::string& path, GLContext* context,
                                            StateCheck stateCheck = StateCheck::EveryCall);
    PluginHost(std::unique_ptr<PluginModule> module, GLContext* context, StateCheck stateCheck);
    ~PluginHost();
    PluginHost(const PluginHost&) = delete;
    PluginHost& operator=(const PluginHost&) = delete;

    const PluginInfo& info() const { return info_; }
    // Display names are filled in once an instance exists.
    const ParameterTable& parameters() const { return parameters_; }

    // INSTANTIATE_GL({0, 0, width, height}) with the context current.
    // Throws HostError when the plugin answers FF_FAIL.
    std::unique_ptr<PluginInstance> instantiate(std::uint32_t width, std::uint32_t height);

    // Raw plugMain calls for tests that probe odd input. Checked like every
    // other call (see issues()).
    ffgl::FFMixed call(std::uint32_t code, ffgl::FFMixed input, void* instance = nullptr);
    ffgl::FFMixed callValue(std::uint32_t code, std::uint32_t value, void* instance = nullptr);
    ffgl::FFMixed callPointer(std::uint32_t code, const void* pointer, void* instance = nullptr);

    // Everything the checks found so far, one line each, prefixed with the
    // call: "PROCESS_OPENGL: GL_CURRENT_PROGRAM: 0 -> 3",
    // "SET_PARAMETER: GL error (high): ...". Tests assert it stays empty.
    const std::vector<std::string>& issues() const { return issues_; }
    void clearIssues() { issues_.clear(); }
    // Adds a line found outside a plugin call (e.g. a failed deinstantiate).
    void reportIssue(const std::string& line) { issues_.push_back(line); }

    void setStateCheck(StateCheck stateCheck) { stateCheck_ = stateCheck; }
    // The context whose state and errors the checks watch from now on, for a
    // host that replaced its GL context (its instances were deinstantiated
    // in the old one and are made again in `context`, which must be current).
    void setContext(GLContext* context) { context_ = context; }
    GLContext* context() const { return context_; }
    PluginModule& module() { return *module_; }

    // FF_FAIL (zero-extended) or NULL: how pointer-returning calls fail.
    static bool isFailPointer(ffgl::FFMixed result);
    // "PROCESS_OPENGL" for 17, "code 99" for unknown codes.
    static std::string functionName(std::uint32_t code);

private:
    friend class PluginInstance;

    void readMetadata();
    ParameterInfo readParameter(std::uint32_t index);
    // GET_PARAM_GROUP / GET_PARAM_DISPLAY_NAME into a zeroed buffer; empty
    // when the plugin fails.
    std::string readString(std::uint32_t code, std::uint32_t index, void* instance);
    std::string readCString(std::uint32_t code, std::uint32_t index, void* instance);
    std::vector<std::string> readElementLabels(std::uint32_t index, void* instance);
    std::vector<float> readElementValues(std::uint32_t index, std::size_t count, void* instance);
    ParameterInfo& mutableParameter(std::uint32_t index) { return parameters_.at(index); }

    std::unique_ptr<PluginModule> module_;
    GLContext* context_;
    StateCheck stateCheck_;
    PluginInfo info_;
    ParameterTable parameters_;
    std::vector<std::string> issues_;
    bool initialised_ = false;
};

}  // namespace orin::host
