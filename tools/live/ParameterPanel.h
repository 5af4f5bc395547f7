// The parameter panel over the picture (Dear ImGui), made from the plugin's
// own parameter table: a slider per range parameter, a combo per option
// parameter, a check box per switch, a reset per parameter and for all,
// and the frame rate with the frame's milliseconds. Values changed here are
// queued on the instance for the next frame, as the keys' are.
#pragma once

#include <cstddef>
#include <string>

#include "host/ParameterTable.h"
#include "host/PluginInstance.h"

namespace orin::live {

struct PanelStatus {
    double framesPerSecond = 0.0;
    double frameMilliseconds = 0.0;   // between frames, averaged
    double effectMilliseconds = 0.0;  // the plugin's frame call, averaged
    std::uint32_t outputWidth = 0, outputHeight = 0;
    bool paused = false;
    std::string recording;  // the file being recorded, or empty
};

// Draws the panel inside the current ImGui frame. `selected` is the row the
// keys act on, drawn highlighted; clicking a control selects its row.
void drawParameterPanel(host::PluginInstance& instance, const host::ParameterTable& table, std::size_t& selected,
                        const PanelStatus& status);

}  // namespace orin::live
