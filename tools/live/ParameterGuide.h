// What the panel says about each parameter, and where it puts it: the
// one-line summary is the first sentence of the parameter's row in the
// guide's tables (the guide, embedded at build time, is the one place the
// descriptions are written), and the panel groups the parameters in
// sections a live hand looks for: what the flowers do, the body, motion,
// debris, the mask, and the output.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "host/ParameterTable.h"

namespace orin::live {

// The guide's section on the parameters, as embedded in the tool.
const std::string& guideParameterText();

// Parameter name as the guide writes it ("Body Tint") -> the first sentence
// of its description ("How much the body takes the palette's colour."),
// from every table row "| name | range | default | description |" of the
// markdown text; the header and separator rows are left out.
std::map<std::string, std::string> guideSummaries(const std::string& markdown);

// The summary for a parameter, found by its name with spaces for
// underscores; empty when the guide has none.
std::string summaryFor(const host::ParameterInfo& parameter, const std::map<std::string, std::string>& summaries);

struct PanelSection {
    std::string title;
    std::vector<std::size_t> parameters;  // positions in the table
};

// The panel's sections in their order (Flowers, Body, Motion, Debris, Mask,
// Output), each holding the table's parameters that belong there, in the
// order a live hand reaches for them (the switch of a section first:
// Material, Mask Source, Motion Mode); a parameter this tool does not know
// (another plugin's) goes to a last section, Other, in the table's order.
// Text parameters and empty sections are left out.
std::vector<PanelSection> panelSections(const host::ParameterTable& table);

// The positions of the sections' parameters one after the other: the
// order the panel shows them in and Up/Down walk through.
std::vector<std::size_t> panelOrder(const std::vector<PanelSection>& sections);

}  // namespace orin::live
