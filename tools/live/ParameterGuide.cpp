/*
 * Reads the parameter tables of a markdown guide into a map from each name to its first sentence.
 * It also sorts a parameter table into titled panel sections. The sections come from a fixed list
 * of names in reach order, and each non-text parameter goes to the first section that names it.
 * The rest go to Other, and the sections laid end to end give the order the panel shows and walks.
 */
#include "tools/live/ParameterGuide.h"

#include <algorithm>
#include <sstream>

namespace orin::live {
namespace {

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The cells of a markdown table row, without the outer bars.
std::vector<std::string> cells(const std::string& row) {
    std::vector<std::string> out;
    std::size_t start = row.find('|') + 1;
    for (std::size_t bar; (bar = row.find('|', start)) != std::string::npos; start = bar + 1)
        out.push_back(trimmed(row.substr(start, bar - start)));
    return out;
}

// Up to and including the first full stop that ends a sentence (followed by
// a space or the end), so "0.04" or "e.g" inside a word do not cut it.
std::string firstSentence(const std::string& text) {
    // A dot followed by a digit or letter, as in 0.04, is passed over. When no dot ends a
    // sentence, the whole text is returned.
    for (std::size_t at = text.find('.'); at != std::string::npos; at = text.find('.', at + 1))
        if (at + 1 == text.size() || text[at + 1] == ' ') return text.substr(0, at + 1);
    return text;
}

std::string spaced(std::string name) {
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

// Each section with the effect's parameters in the order a live hand
// reaches for them (names as registered).
struct KnownSection {
    const char* title;
    std::vector<const char*> names;
};

const std::vector<KnownSection>& knownSections() {
    static const std::vector<KnownSection> sections = {
        {"Flowers", {"Palette", "Size", "Density", "Drift", "Spin"}},
        {"Body", {"Body_Tint", "Glow", "Volume_3D", "Inertia"}},
        {"Motion", {"Motion_Mode", "Motion", "Motion_Sens", "Motion_Decay"}},
        {"Debris", {"Material", "Debris", "Collide", "Ground"}},
        {"Mask", {"Mask_Source", "Luma_Key", "Scope", "Edge_Smooth"}},
        {"Output", {"Mix", "Render_Scale"}},
    };
    return sections;
}

}  // namespace

std::map<std::string, std::string> guideSummaries(const std::string& markdown) {
    std::map<std::string, std::string> summaries;
    std::istringstream lines(markdown);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("|", 0) != 0) continue;
        const std::vector<std::string> row = cells(line);
        // Skipped rows are those with other than four cells, the header row whose first cell is
        // "parameter", and separator rows starting with ---. A later row with the same name
        // replaces an earlier one.
        if (row.size() != 4 || row[0].empty() || row[0] == "parameter" || row[0].find("---") == 0) continue;
        summaries[row[0]] = firstSentence(row[3]);
    }
    return summaries;
}

std::string summaryFor(const host::ParameterInfo& parameter, const std::map<std::string, std::string>& summaries) {
    // Registered names have underscores where the guide has spaces, so Body_Tint looks up Body
    // Tint.
    const auto found = summaries.find(spaced(parameter.name));
    return found == summaries.end() ? std::string() : found->second;
}

std::vector<PanelSection> panelSections(const host::ParameterTable& table) {
    std::vector<PanelSection> sections;
    // placed puts each position in at most one section, so a name listed in two sections stays in
    // the first.
    std::vector<bool> placed(table.size(), false);
    for (const KnownSection& known : knownSections()) {
        PanelSection section{known.title, {}};
        // The order of the names, not the table's order, sets the order within a section. Every
        // unplaced position whose name matches is taken.
        for (const char* name : known.names)
            for (std::size_t position = 0; position < table.size(); ++position)
                if (!placed[position] && !table[position].isText() && table[position].name == name) {
                    section.parameters.push_back(position);
                    placed[position] = true;
                }
        sections.push_back(std::move(section));
    }
    PanelSection other{"Other", {}};
    for (std::size_t position = 0; position < table.size(); ++position)
        if (!placed[position] && !table[position].isText()) other.parameters.push_back(position);
    sections.push_back(std::move(other));
    // Empty sections are dropped only after Other is added, so a table of unknown parameters alone
    // yields a single Other section.
    sections.erase(std::remove_if(sections.begin(), sections.end(),
                                  [](const PanelSection& section) { return section.parameters.empty(); }),
                   sections.end());
    return sections;
}

std::vector<std::size_t> panelOrder(const std::vector<PanelSection>& sections) {
    std::vector<std::size_t> order;
    for (const PanelSection& section : sections)
        order.insert(order.end(), section.parameters.begin(), section.parameters.end());
    return order;
}

}  // namespace orin::live
