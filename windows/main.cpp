// Windows test host: loads Orin_Petalfall.dll as a VJ host on Windows does
// and checks, in the host's order of calls, that it registers, renders in a
// WGL core context and hands the context back as it found it.
//
//   orin_wgl_host.exe <Orin_Petalfall.dll> [last-frame.ppm]
#include <GL/glew.h>

#include <cstdio>
#include <memory>
#include <string>

#include "CheckLog.h"
#include "InstanceChecks.h"
#include "PluginCalls.h"
#include "PluginModule.h"
#include "RegistrationChecks.h"
#include "WglContext.h"

namespace {

using namespace orin::winhost;

void printPluginLog(const char* line) {
    std::printf("  plugin: %s\n", line ? line : "(null)");
    std::fflush(stdout);
}

void runChecks(const std::string& dllPath, const std::string& outputImagePath, CheckLog& log) {
    std::printf("loading %s\n", dllPath.c_str());
    const PluginModule plugin(dllPath);
    if (!log.check(plugin.loaded(), "LoadLibrary", plugin.loadError())) return;
    const ffgl::PlugMainFunc plugMain = plugin.plugMain();
    const ffgl::SetLogCallbackFunc setLogCallback = plugin.setLogCallback();
    log.check(setLogCallback != nullptr, "GetProcAddress(\"SetLogCallback\")");
    if (!log.check(plugMain != nullptr, "GetProcAddress(\"plugMain\")")) return;
    if (setLogCallback) setLogCallback(printPluginLog);

    std::printf("registration\n");
    checkRegistration(plugMain, log);
    checkParameterList(plugMain, log);

    std::printf("instance in a WGL 4.1 core context\n");
    {
        std::string error;
        const std::unique_ptr<WglContext> context = WglContext::create(4, 1, &error);
        if (!log.check(context != nullptr, "WGL 4.1 core context", error)) return;
        std::printf("  GL %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        checkInstanceLifecycle(plugMain, log, outputImagePath);
    }

    log.check(callPlugin(plugMain, ffgl::FF_DEINITIALISE, 0u).UIntValue == ffgl::FF_SUCCESS,
              "DEINITIALISE succeeds");
    // The plugin may hold on to the callback until unload; it goes with FreeLibrary.
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <Orin_Petalfall.dll> [last-frame.ppm]\n", argv[0]);
        return 2;
    }
    CheckLog log;
    runChecks(argv[1], argc == 3 ? argv[2] : "", log);
    return log.summarise();
}
