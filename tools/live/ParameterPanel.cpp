/*
 * Draws the side panel with Dear ImGui each frame: status lines, reset and look buttons, one
 * collapsible header per panel section with a control and a Reset button in each row, and a key
 * list. Values are read from the plugin instance and written back to it directly, and each change
 * is reported through the changed callback. editSelected arms two flags that last one frame:
 * keyboard focus on the selected slider, and opening and scrolling to its section. draw uses them
 * and then clears them, so editSelected must come before draw.
 */
#include "tools/live/ParameterPanel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/live/ParameterControls.h"

namespace orin::live {
namespace {

const ImVec4 kSelectedFrame(0.55f, 0.25f, 0.60f, 0.85f);
constexpr float kTooltipWidth = 320.0f;

// One control for the parameter; true when the user changed its value.
bool drawControl(const host::ParameterInfo& parameter, const char* label, float& value) {
    // An option's value is a float index into its labels; the combo edits the rounded index and
    // writes it back as a float.
    if (parameter.isOption()) {
        int index = int(std::lround(value));
        std::vector<const char*> labels;
        for (const std::string& text : parameter.elementLabels) labels.push_back(text.c_str());
        if (!ImGui::Combo(label, &index, labels.data(), int(labels.size()))) return false;
        value = float(index);
        return true;
    }
    if (parameter.isBoolean()) {
        // A boolean reads as on from 0.5 upward and is written back as exactly 0 or 1.
        bool on = value >= 0.5f;
        if (!ImGui::Checkbox(label, &on)) return false;
        value = on ? 1.0f : 0.0f;
        return true;
    }
    // AlwaysClamp keeps typed-in values inside the range as well as dragged ones.
    return ImGui::SliderFloat(label, &value, parameter.minValue, parameter.maxValue, "%.3f",
                              ImGuiSliderFlags_AlwaysClamp);
}

void wrappedTooltip(const std::string& text) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(kTooltipWidth);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

// Whether the last item lies wholly inside the current window's visible part.
bool lastItemWhollyVisible() {
    // Inside the parameters child, the current window is that scrolling child, so this checks
    // against the visible part of the list, in screen coordinates.
    const float top = ImGui::GetWindowPos().y, bottom = top + ImGui::GetWindowHeight();
    return ImGui::GetItemRectMin().y >= top && ImGui::GetItemRectMax().y <= bottom;
}

const char* const kKeys[][2] = {
    {"Up, Down", "select a parameter"},
    {"Left, Right", "change it (a twentieth of its range)"},
    {"Return", "type a value for it"},
    {"Space", "pause"},
    {"F", "full screen; Esc leaves it"},
    {"O", "the picture alone on the output display"},
    {"H", "hide this panel"},
    {"S", "save the picture"},
    {"R", "start or stop recording"},
    {"L", "save the look"},
    {"F5", "load the current look again"},
    {"P", "print the orin-render command"},
    {"Q", "quit (twice while recording)"},
};

}  // namespace

ParameterPanel::ParameterPanel(const host::ParameterTable& table, std::function<void(std::size_t)> changed)
    : table_(table), changed_(std::move(changed)), sections_(panelSections(table)), order_(panelOrder(sections_)) {
    const auto guide = guideSummaries(guideParameterText());
    // summaries_ gets one entry per table position, in table order, so drawRow can index it by
    // position.
    for (const host::ParameterInfo& parameter : table.all()) summaries_.push_back(summaryFor(parameter, guide));
}

bool ParameterPanel::editSelected(std::size_t selected) {
    if (selected >= table_.size()) return false;
    const host::ParameterInfo& parameter = table_[selected];
    // Only range parameters take typed values. For options, booleans and text the call returns
    // false and arms nothing.
    edit_ = !parameter.isText() && !parameter.isOption() && !parameter.isBoolean();
    if (edit_) follow_ = true;
    return edit_;
}

void ParameterPanel::draw(host::PluginInstance& instance, std::size_t& selected, const PanelStatus& status,
                          float width) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
    // The panel is pinned to the left edge at the given width and the full display height, with a
    // floor of 60 pixels.
    ImGui::SetNextWindowSize(ImVec2(width, std::max(io.DisplaySize.y, 60.0f)), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(1.0f);
    ImGui::Begin("Orin Petalfall", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::Text("%.1f fps  %.1f ms/frame  effect %.1f ms", status.framesPerSecond, status.frameMilliseconds,
                status.effectMilliseconds);
    ImGui::Text("%ux%u%s", status.outputWidth, status.outputHeight, status.paused ? "  PAUSED" : "");
    if (!status.recording.empty()) ImGui::TextColored(ImVec4(1, 0.3f, 0.3f, 1), "REC %s", status.recording.c_str());
    // Reset all skips parameters already at their default, so changed fires only for values that
    // actually move.
    if (ImGui::Button("Reset all"))
        for (const host::ParameterInfo& parameter : table_.all()) {
            if (parameter.isText() || isDefaultValue(parameter, instance.parameterValue(parameter.index))) continue;
            instance.setParameter(parameter.index, parameter.defaultValue);
            changed_(parameter.index);
        }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("every parameter back to its default");
    ImGui::SameLine();
    ImGui::TextDisabled("H hides this panel");
    // The look buttons appear only when both callbacks are set.
    if (saveLook_ && reloadLook_) {
        if (ImGui::Button("Save look")) saveLook_();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("every value into orin-look-YYYYmmdd-HHMMSS.txt (L)");
        ImGui::SameLine();
        if (ImGui::Button("Reload look")) reloadLook_();
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("the look last loaded or saved, again (F5)");
    }
    ImGui::Separator();

    ImGui::BeginChild("parameters");
    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x * 0.5f);
    for (const PanelSection& section : sections_) {
        const bool holdsSelected =
            std::find(section.parameters.begin(), section.parameters.end(), selected) != section.parameters.end();
        // follow_ reopens the section holding the selection even if the user collapsed it.
        if (follow_ && holdsSelected) ImGui::SetNextItemOpen(true);
        // A collapsed section draws no rows, so its controls take no input that frame.
        if (!ImGui::CollapsingHeader(section.title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) continue;
        for (std::size_t position : section.parameters) drawRow(instance, position, selected);
    }
    ImGui::PopItemWidth();
    if (ImGui::CollapsingHeader("Keys")) {
        for (const auto& key : kKeys) {
            ImGui::TextUnformatted(key[0]);
            ImGui::SameLine(90.0f);
            ImGui::TextDisabled("%s", key[1]);
        }
    }
    ImGui::EndChild();
    ImGui::End();
    // Both flags are cleared here, so a key press affects only the next draw.
    follow_ = false;
    edit_ = false;
}

void ParameterPanel::drawRow(host::PluginInstance& instance, std::size_t position, std::size_t& selected) {
    const host::ParameterInfo& parameter = table_[position];
    // IDs are scoped by parameter index, so equal labels or the Reset buttons of different rows do
    // not clash.
    ImGui::PushID(int(parameter.index));
    const bool isSelected = position == selected;
    if (isSelected) {
        ImGui::PushStyleColor(ImGuiCol_FrameBg, kSelectedFrame);
        ImGui::PushStyleColor(ImGuiCol_Button, kSelectedFrame);
        // Keyboard focus on a slider opens its text input, which is how Return lets the user type
        // a value.
        if (edit_) ImGui::SetKeyboardFocusHere();
    }
    const std::string& label = parameter.displayName.empty() ? parameter.name : parameter.displayName;
    float value = instance.parameterValue(parameter.index);
    if (drawControl(parameter, label.c_str(), value)) {
        instance.setParameter(parameter.index, value);
        changed_(position);
    }
    // Clicking a control makes its row the selected one, so the arrow keys then act on it.
    if (ImGui::IsItemActivated()) selected = position;
    if (ImGui::IsItemHovered() && !summaries_[position].empty()) wrappedTooltip(summaries_[position]);
    if (isSelected) {
        ImGui::PopStyleColor(2);
        // Scrolls only when the selected row is at least partly hidden, and centres it.
        if (follow_ && !lastItemWhollyVisible()) ImGui::SetScrollHereY(0.5f);
    }

    const char* reset = "Reset";
    const float resetWidth = ImGui::CalcTextSize(reset).x + 2 * ImGui::GetStyle().FramePadding.x;
    // Puts Reset at the right edge of the row, or just after the control when the row is too
    // narrow.
    ImGui::SameLine(std::max(ImGui::GetWindowContentRegionMax().x - resetWidth, ImGui::GetCursorPosX()));
    if (ImGui::SmallButton(reset)) {
        instance.setParameter(parameter.index, parameter.defaultValue);
        selected = position;
        changed_(position);
    }
    if (ImGui::IsItemHovered()) {
        const std::string defaultText = host::ParameterTable::formatValue(parameter, parameter.defaultValue);
        ImGui::SetTooltip("back to the default, %s", defaultText.c_str());
    }
    ImGui::PopID();
}

}  // namespace orin::live
