#include "tools/common/PluginPath.h"

#include <filesystem>

#include "tools/common/ToolError.h"

namespace orin::tools {
namespace {

namespace fs = std::filesystem;

// The modules built in this tree, compiled in here once for every tool.
#ifdef ORIN_BUILT_PLUGIN
constexpr const char* kBuiltPlugin = ORIN_BUILT_PLUGIN;
#else
constexpr const char* kBuiltPlugin = nullptr;
#endif
#ifdef ORIN_BUILT_REFERENCE
constexpr const char* kBuiltReference = ORIN_BUILT_REFERENCE;
#else
constexpr const char* kBuiltReference = nullptr;
#endif

fs::path executableFolder() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).parent_path();
}

// `given`; else `installed` when it is a file; else `built` when it exists;
// else `fileName` in the build tree's plugin folder beside the executable's.
// Checked to be a file.
std::string resolve(const std::string& given, const std::string& installed, const char* built,
                    const char* fileName, const char* flag) {
    std::string path = given;
    std::error_code error;
    if (path.empty() && !installed.empty() && fs::is_regular_file(installed, error)) path = installed;
    if (path.empty() && built && fs::exists(built, error)) path = built;
    if (path.empty()) path = (executableFolder() / ".." / "plugin" / fileName).lexically_normal().string();
    if (!fs::is_regular_file(path, error))
        throw ToolError("plugin module not found: '" + path + "'" +
                        (given.empty() ? std::string(" (build ") + fs::path(fileName).stem().string() + " or pass " +
                                             flag + " PATH)"
                                       : ""));
    return path;
}

}  // namespace

std::string resolvePlugin(const std::string& given) {
    std::string installed;
#ifdef ORIN_INSTALLED_PLUGIN
    // An installed tool: the module installed with it. Looked for before the
    // built one, as the path compiled in names the build tree the package
    // was made from, which may still exist on the machine, with another
    // build in it.
    if (const fs::path folder = executableFolder(); !folder.empty())
        installed = (folder / ORIN_INSTALLED_PLUGIN).lexically_normal().string();
#endif
    return resolve(given, installed, kBuiltPlugin, "Orin_Petalfall.so", "--plugin");
}

std::string resolveReferenceModule(const std::string& given) {
    return resolve(given, "", kBuiltReference, "Orin_Passthrough.so", "--reference");
}

}  // namespace orin::tools
