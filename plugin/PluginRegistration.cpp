// Registers the module with the host when it is loaded: who it is, and the
// factory the host's instances come from. No GL work happens at load.
#include <memory>

#include "ffgl/PluginInfo.h"
#include "orin_version.h"
#include "plugin/Tarn_Petalfall.h"

namespace {

std::unique_ptr<ffgl::CFFGLPlugin> createPetalfall() { return std::make_unique<Tarn_Petalfall>(); }

const ffgl::PluginInfo gPetalfallInfo({
    createPetalfall,
    "K7W3",            // unique id
    "Orin Petalfall",  // name
    2, 1,              // FFGL API 2.1
    ORIN_VERSION_MAJOR, ORIN_VERSION_MINOR,  // plugin version: the release's major.minor
    ffgl::FF_EFFECT,
    "",  // description
    "",  // about
});

}  // namespace
