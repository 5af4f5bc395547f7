// One plugin instance through its life in a host's GL context: creation,
// frames drawn from a padded input into the host's framebuffer, destruction;
// with the host's GL state and object count checked around every call.
#pragma once

#include <string>

#include "CheckLog.h"
#include "ffgl/FFGLTypes.h"

namespace orin::winhost {

// Needs a current GL context. When `outputImagePath` is not empty, the last
// frame drawn is written there as a binary PPM, to look at after a failure.
void checkInstanceLifecycle(ffgl::PlugMainFunc plugMain, CheckLog& log, const std::string& outputImagePath);

}  // namespace orin::winhost
