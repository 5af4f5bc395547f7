// Registers the module with the host when it is loaded: who it is, and the
// factory the host's instances come from. No GL work happens at load.
#include <memory>

#include "ffgl/PluginInfo.h"
#include "plugin/Tarn_Petalfall.h"

namespace {

std::unique_ptr<ffgl::CFFGLPlugin> createPetalfall() { return std::make_unique<Tarn_Petalfall>(); }

const ffgl::PluginInfo gPetalfallInfo({
    createPetalfall,
    "K7W3",            // unique id
    "Orin Petalfall",  // name
    2, 1,              // FFGL API 2.1
    1, 0,              // plugin version 1.0
    ffgl::FF_EFFECT,
    "",  // description
    "",  // about
});

}  // namespace
