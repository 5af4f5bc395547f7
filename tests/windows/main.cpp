// Windows test host: loads Orin_Petalfall.dll as a VJ host on Windows does
// (LoadLibrary, GetProcAddress, a WGL 4.1 core context) and drives it with
// the headless host's plugin logic, which checks the host's GL state around
// every call.
//
//   orin_wgl_host.exe <Orin_Petalfall.dll> [last-frame.ppm]
#include <cstdio>
#include <memory>
#include <string>

#include "CheckLog.h"
#include "PluginChecks.h"
#include "host/GLContext.h"
#include "host/HostError.h"
#include "host/PluginHost.h"

namespace {

using namespace orin;

void runChecks(const std::string& dllPath, const std::string& lastFramePath, winhost::CheckLog& log) {
    std::unique_ptr<host::GLContext> context;
    try {
        context = host::GLContext::create();  // 4.1 core with the debug flag
    } catch (const host::HostError& error) {
        log.check(false, "WGL 4.1 core context", error.what());
        return;
    }
    log.check(true, "WGL 4.1 core context");
    std::printf("  GL %s, %s\n", context->version().c_str(), context->renderer().c_str());

    std::unique_ptr<host::PluginHost> pluginHost;
    try {
        pluginHost = host::PluginHost::open(dllPath, context.get());
    } catch (const host::HostError& error) {
        log.check(false, "load " + dllPath + " and read its metadata", error.what());
        return;
    }
    log.check(true, "load " + dllPath + " and read its metadata");

    std::printf("registration\n");
    winhost::checkRegistration(*pluginHost, log);
    std::printf("instance\n");
    winhost::checkProbesSeeTheContext(log);
    winhost::checkInstanceLifecycle(*pluginHost, log, lastFramePath);
    // Sends DEINITIALISE and unloads the DLL, before the context goes.
    pluginHost.reset();
    std::printf("module lifetime\n");
    winhost::checkRepeatedLoading(dllPath, *context, 20, log);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <Orin_Petalfall.dll> [last-frame.ppm]\n", argv[0]);
        return 2;
    }
    winhost::CheckLog log;
    runChecks(argv[1], argc == 3 ? argv[2] : "", log);
    return log.summarise();
}
