// The plugin's answers to the calls a host makes before it creates any
// instance: identity, initialisation and the parameter list.
#pragma once

#include "CheckLog.h"
#include "ffgl/FFGLTypes.h"

namespace orin::winhost {

void checkRegistration(ffgl::PlugMainFunc plugMain, CheckLog& log);
void checkParameterList(ffgl::PlugMainFunc plugMain, CheckLog& log);

}  // namespace orin::winhost
