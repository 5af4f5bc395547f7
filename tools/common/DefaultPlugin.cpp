#include "tools/common/DefaultPlugin.h"

#include <filesystem>

namespace orin::tools {

std::string defaultPluginPath(const char* builtPath) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (builtPath && fs::exists(builtPath, error)) return builtPath;
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return (exe.parent_path() / ".." / "plugin" / "Orin_Petalfall.so").lexically_normal().string();
}

}  // namespace orin::tools
