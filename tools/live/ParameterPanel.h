// The parameter panel beside the picture (Dear ImGui), made from the
// plugin's own parameter table: the parameters in collapsible sections
// (ParameterGuide), a slider per range parameter, a combo per option
// parameter, a check box per switch, each with the guide's one-line
// description as its tooltip and a reset button, a reset for all, the
// frame rate with the frame's milliseconds, and the keys. Values changed
// here are queued on the instance for the next frame, as the keys' are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "host/ParameterTable.h"
#include "host/PluginInstance.h"
#include "tools/live/ParameterGuide.h"

namespace orin::live {

struct PanelStatus {
    double framesPerSecond = 0.0;
    double frameMilliseconds = 0.0;   // between frames, averaged
    double effectMilliseconds = 0.0;  // the plugin's frame call, averaged
    std::uint32_t outputWidth = 0, outputHeight = 0;
    bool paused = false;
    std::string recording;  // the file being recorded, or empty
};

class ParameterPanel {
public:
    // `changed` hears of every value the panel sets (by table position), a
    // reset of all as every parameter that moved.
    ParameterPanel(const host::ParameterTable& table, std::function<void(std::size_t)> changed);

    // The order the panel shows the parameters in (table positions): the
    // order Up and Down walk.
    const std::vector<std::size_t>& order() const { return order_; }

    // On the next frame, scroll the selected parameter into view, opening
    // its section when closed.
    void followSelection() { follow_ = true; }
    // On the next frame, turn the selected parameter's slider into a text
    // field to type a value into (Return takes it, Esc leaves it). Whether
    // the selected parameter has one.
    bool editSelected(std::size_t selected);

    // The panel's look buttons: save every value as a look file (L) and
    // load the current look again (F5). Without them the buttons are not
    // drawn.
    void setLookActions(std::function<void()> save, std::function<void()> reload) {
        saveLook_ = std::move(save);
        reloadLook_ = std::move(reload);
    }

    // Draws the panel at the window's left edge, `width` wide and the
    // window's height, inside the current ImGui frame. `selected` is the row
    // the keys act on, drawn highlighted; clicking a control selects it.
    void draw(host::PluginInstance& instance, std::size_t& selected, const PanelStatus& status, float width);

private:
    void drawRow(host::PluginInstance& instance, std::size_t position, std::size_t& selected);

    const host::ParameterTable& table_;
    std::function<void(std::size_t)> changed_;
    std::function<void()> saveLook_, reloadLook_;
    std::vector<PanelSection> sections_;
    std::vector<std::size_t> order_;
    std::vector<std::string> summaries_;  // by table position
    bool follow_ = true;
    bool edit_ = false;
};

}  // namespace orin::live
