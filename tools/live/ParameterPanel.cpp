#include "tools/live/ParameterPanel.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>


namespace orin::live {
namespace {

constexpr float kPanelWidth = 330.0f;
constexpr float kMargin = 8.0f;
const ImVec4 kSelectedFrame(0.55f, 0.25f, 0.60f, 0.85f);

// One control for the parameter; true when the user changed its value.
bool drawControl(const host::ParameterInfo& parameter, const char* label, float& value) {
    if (parameter.isOption()) {
        int index = int(std::lround(value));
        std::vector<const char*> labels;
        for (const std::string& text : parameter.elementLabels) labels.push_back(text.c_str());
        if (!ImGui::Combo(label, &index, labels.data(), int(labels.size()))) return false;
        value = float(index);
        return true;
    }
    if (parameter.isBoolean()) {
        bool on = value >= 0.5f;
        if (!ImGui::Checkbox(label, &on)) return false;
        value = on ? 1.0f : 0.0f;
        return true;
    }
    return ImGui::SliderFloat(label, &value, parameter.minValue, parameter.maxValue, "%.3f",
                              ImGuiSliderFlags_AlwaysClamp);
}

}  // namespace

void drawParameterPanel(host::PluginInstance& instance, const host::ParameterTable& table, std::size_t& selected,
                        const PanelStatus& status) {
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(kMargin, kMargin), ImGuiCond_Always);
    ImGui::SetNextWindowSize(
        ImVec2(std::min(kPanelWidth, io.DisplaySize.x - 2 * kMargin), std::max(io.DisplaySize.y - 2 * kMargin, 60.0f)),
        ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.8f);
    ImGui::Begin("Orin Petalfall", nullptr,
                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::Text("%.1f fps  %.1f ms/frame  effect %.1f ms", status.framesPerSecond, status.frameMilliseconds,
                status.effectMilliseconds);
    ImGui::Text("%ux%u%s", status.outputWidth, status.outputHeight, status.paused ? "  PAUSED" : "");
    if (!status.recording.empty()) ImGui::TextColored(ImVec4(1, 0.3f, 0.3f, 1), "REC %s", status.recording.c_str());
    if (ImGui::Button("Reset all"))
        for (const host::ParameterInfo& parameter : table.all())
            if (!parameter.isText()) instance.setParameter(parameter.index, parameter.defaultValue);
    ImGui::SameLine();
    ImGui::TextDisabled("H hides this panel");
    ImGui::Separator();

    ImGui::PushItemWidth(ImGui::GetContentRegionAvail().x * 0.55f);
    for (const host::ParameterInfo& parameter : table.all()) {
        if (parameter.isText()) continue;
        ImGui::PushID(int(parameter.index));
        if (ImGui::SmallButton("R")) {
            instance.setParameter(parameter.index, parameter.defaultValue);
            selected = parameter.index;
        }
        if (ImGui::IsItemHovered()) {
            const std::string defaultText = host::ParameterTable::formatValue(parameter, parameter.defaultValue);
            ImGui::SetTooltip("reset to %s", defaultText.c_str());
        }
        ImGui::SameLine();
        const bool isSelected = parameter.index == selected;
        if (isSelected) {
            ImGui::PushStyleColor(ImGuiCol_FrameBg, kSelectedFrame);
            ImGui::PushStyleColor(ImGuiCol_Button, kSelectedFrame);
        }
        const std::string& label = parameter.displayName.empty() ? parameter.name : parameter.displayName;
        float value = instance.parameterValue(parameter.index);
        if (drawControl(parameter, label.c_str(), value)) instance.setParameter(parameter.index, value);
        if (ImGui::IsItemActivated()) selected = parameter.index;
        if (isSelected) ImGui::PopStyleColor(2);
        ImGui::PopID();
    }
    ImGui::PopItemWidth();
    ImGui::End();
}

}  // namespace orin::live
