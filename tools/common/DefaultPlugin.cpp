#include "tools/common/DefaultPlugin.h"

#include <filesystem>

namespace orin::tools {

std::string defaultPluginPath(const char* builtPath) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path exeDir = fs::read_symlink("/proc/self/exe", error).parent_path();
#ifdef ORIN_INSTALLED_PLUGIN
    // An installed tool: the module installed with it. Looked for first, as
    // the path compiled in below names the build tree the package was made
    // from, which may still exist on the machine, with another build in it.
    if (!exeDir.empty()) {
        const fs::path installed = (exeDir / ORIN_INSTALLED_PLUGIN).lexically_normal();
        if (fs::is_regular_file(installed, error)) return installed.string();
    }
#endif
    if (builtPath && fs::exists(builtPath, error)) return builtPath;
    return (exeDir / ".." / "plugin" / "Orin_Petalfall.so").lexically_normal().string();
}

}  // namespace orin::tools
