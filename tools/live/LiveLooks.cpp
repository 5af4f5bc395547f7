/*
 * Loads and saves looks for the live window. load and reload apply a file through applyLookFile
 * and turn any exception into a warning. save formats every parameter's current value under a
 * heading and writes it through PendingFile. Each success makes that path current_, which reload
 * reads again.
 */
#include "tools/live/LiveLooks.h"

#include <cstdio>
#include <ctime>
#include <fstream>

#include "host/PluginHost.h"
#include "tools/common/LookFile.h"
#include "tools/common/ToolVersion.h"
#include "tools/footage/PendingFile.h"
#include "tools/live/OutputNames.h"

namespace orin::live {
namespace {

// values is read by each parameter's table index, so it needs an entry for every index; text
// parameters are not set.
void setAll(host::PluginInstance& instance, const std::vector<float>& values) {
    const host::ParameterTable& table = instance.host().parameters();
    for (const host::ParameterInfo& parameter : table.all())
        if (!parameter.isText()) instance.setParameter(parameter.index, values[parameter.index]);
}

std::string localTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // The 19 characters of this format fit the 32-byte buffer with its terminator.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

void applyLookFile(host::PluginInstance& instance, const std::string& path) {
    const host::ParameterTable& table = instance.host().parameters();
    // The file is read and turned into values before the first setParameter, so a bad file throws
    // before any value changes.
    setAll(instance, tools::lookValues(tools::readLookFile(path, table), table));
}

bool LiveLooks::load(host::PluginInstance& instance, const std::string& path) {
    try {
        applyLookFile(instance, path);
    } catch (const std::exception& error) {
        // current_ keeps the previous look after a failure.
        warn_("look not loaded: " + std::string(error.what()));
        return false;
    }
    current_ = path;
    say_("look " + path + " loaded");
    return true;
}

bool LiveLooks::reload(host::PluginInstance& instance) {
    if (current_.empty()) {
        warn_("no look to load again yet: L saves one, --look or a dropped look file loads one");
        return false;
    }
    return load(instance, current_);
}

bool LiveLooks::save(host::PluginInstance& instance, const std::string& path) {
    // An empty path takes a fresh name from newOutputName.
    const std::string name = path.empty() ? newOutputName(".txt", "orin-look-") : path;
    const host::ParameterTable& table = instance.host().parameters();
    std::vector<float> values;
    // Every index from 0 to size-1, text parameters included; formatLook decides what is written.
    for (std::size_t i = 0; i < table.size(); ++i) values.push_back(instance.parameterValue(std::uint32_t(i)));
    const std::vector<std::string> heading = {
        "Orin Petalfall look, saved by " + tools::versionLine("orin-live") + " on " + localTimeText(),
        "One 'Name = value' a line; '#' starts a comment. Parameters not named keep their",
        "defaults. orin-live --look FILE and orin-render --look FILE take it."};
    const std::string text = tools::formatLook(table, values, heading);
    try {
        footage::PendingFile file(name);
        {
            std::ofstream out(file.temporaryPath(), std::ios::binary | std::ios::trunc);
            out << text;
            out.close();
            // close() flushes, so a failed write shows in the stream state only after it.
            if (!out) throw tools::ToolError("cannot write " + file.temporaryPath() + " (is the disk full?)");
        }
        file.commit();
    } catch (const std::exception& error) {
        warn_("cannot save the look " + name + ": " + error.what());
        return false;
    }
    // The saved file becomes current, so F5 reads back what was just written.
    current_ = name;
    say_("look saved to " + name);
    return true;
}

}  // namespace orin::live
