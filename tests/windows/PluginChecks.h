// What the Windows host checks of Orin_Petalfall.dll, in a host's order:
// what the plugin tells about itself, then one instance's life in the
// host's WGL context.
#pragma once

#include <string>

#include "CheckLog.h"

namespace orin::host {
class GLContext;
class PluginHost;
}  // namespace orin::host

namespace orin::winhost {

// Identity and parameter list, as read by PluginHost::open, plus the state
// and GL errors its metadata calls left.
void checkRegistration(host::PluginHost& host, CheckLog& log);

// That the object census and the state snapshot, on which the instance
// checks rely, see the host's own objects and bindings in this context.
void checkProbesSeeTheContext(CheckLog& log);

// Instantiate, draw frames from a padded input into a host framebuffer,
// destroy; GL state checked around every call and every GL object counted.
// When `lastFramePath` is not empty the last frame is written there (PPM).
void checkInstanceLifecycle(host::PluginHost& host, CheckLog& log, const std::string& lastFramePath);

// LoadLibrary, an instance and a frame, FreeLibrary, `rounds` times in one
// process: nothing crashes and no GL object is left.
void checkRepeatedLoading(const std::string& dllPath, host::GLContext& context, int rounds, CheckLog& log);

}  // namespace orin::winhost
