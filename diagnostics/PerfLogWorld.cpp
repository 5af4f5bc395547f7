/*
 * Provides the real clock, environment, files and plugin name behind the performance log, and
 * builds the candidate folders where a marker may switch it on. The system world is one static
 * object, so its cached folders, marker paths and documents lookup serve every instance.
 */
#include "diagnostics/PerfLogWorld.h"

#include <chrono>
#include <ctime>

#include "ffgl/FFGLTypes.h"
#include "ffgl/Platform.h"
#include "ffgl/PluginInfo.h"

namespace orin {

std::vector<std::string> perfLogFolders(const std::string& documentsFolder,
                                        bool (*environment)(const char* name, std::string* value),
                                        const char* separator) {
    const std::string sep = separator;
    std::vector<std::string> folders;
    // Example: documents folder "D" with separator "/" gives "D/OrinFX/". An empty documents
    // folder adds no entry.
    if (!documentsFolder.empty()) folders.push_back(documentsFolder + sep + "OrinFX" + sep);
    // Each variable that is present adds its value plus Documents and OrinFX, in this order after
    // the documents folder; absent ones are skipped.
    for (const char* variable : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
        std::string value;
        if (environment(variable, &value))
            folders.push_back(value + sep + "Documents" + sep + "OrinFX" + sep);
    }
    return folders;
}

namespace {

bool processEnvironment(const char* name, std::string* value) {
    bool found = false;
    *value = ffgl::platform::environmentValue(name, &found);
    return found;
}

class SystemPerfLogWorld final : public PerfLogWorld {
public:
    double now() override {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) / 1e9;
    }

    bool perfVariableSet() override { return processEnvironment("FX_PERF", &scratch_); }

    const std::vector<std::string>& candidateFolders() override {
        // Built once; again only while nothing was found.
        if (folders_.empty()) {
            if (!documentsLookedUp_) {
                documents_ = ffgl::platform::documentsFolder();
                documentsLookedUp_ = true;
            }
            folders_ = perfLogFolders(documents_, processEnvironment, ffgl::platform::pathSeparator());
            markers_.clear();
            for (const std::string& folder : folders_) markers_.push_back(folder + "perf_on");
        }
        return folders_;
    }

    const std::vector<std::string>& candidateMarkers() override {
        // Called first so the markers are built together with the folders and keep the same length
        // and order.
        candidateFolders();
        return markers_;
    }

    bool exists(const std::string& path) override { return ffgl::platform::pathExists(path); }

    std::FILE* openForAppend(const std::string& path) override { return ffgl::platform::openFile(path, "ab"); }

    std::string localTimeStamp() override {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
#if defined(_WIN32)
        localtime_s(&local, &now);
#else
        localtime_r(&now, &local);
#endif
        char stamp[32] = {};
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        return stamp;
    }

    std::string pluginName() override {
        const ffgl::PluginInfoStruct* info = ffgl::registeredInfoStruct();
        if (!info) return {};
        char name[17] = {};
        // Copies exactly 16 bytes of the registered name; the zeroed 17th byte ends the string,
        // and an earlier zero byte ends it sooner.
        for (int i = 0; i < 16; ++i) name[i] = static_cast<char>(info->PluginName[i]);
        return name;
    }

private:
    std::string scratch_;
    bool documentsLookedUp_ = false;
    std::string documents_;
    std::vector<std::string> folders_;
    std::vector<std::string> markers_;
};

}  // namespace

PerfLogWorld& systemPerfLogWorld() {
    static SystemPerfLogWorld world;
    return world;
}

}  // namespace orin
