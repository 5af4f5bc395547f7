// What the panel says about each parameter comes from the guide's tables,
// and every parameter the guide describes has its place in a section.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "ffgl/FFGLTypes.h"
#include "tools/live/ParameterGuide.h"

namespace orin::live {
namespace {

using ::testing::ElementsAre;

// Only index, name and type are set; the type defaults to a standard slider.
host::ParameterInfo parameter(std::uint32_t index, std::string name, std::uint32_t type = ffgl::FF_TYPE_STANDARD) {
    host::ParameterInfo p;
    p.index = index;
    p.name = std::move(name);
    p.type = type;
    return p;
}

// Only Size, Luma Key and Mix give summaries. The header, the divider, the prose line with a bar,
// the two-cell row and the image line give none. Each summary is keyed by the row's first cell and
// taken from its last cell.
TEST(ParameterGuide, TheSummaryIsTheFirstSentenceOfEachTableRow) {
    const std::string markdown =
        "## The parameters\n"
        "Some words | with a bar, not a table row.\n"
        "| parameter | range | default | what it does |\n"
        "|-----------|-----------|---------|------------------------------------------|\n"
        "| Size | 0.02 to 0.2 | 0.085 | Flower size. At 0.02 a fine snow. |\n"
        "| Luma Key | 0 to 1 | 0.12 | The brightness above 0.5, with an edge of 0.04 either side. At 0 all. |\n"
        "| Mix | 0 to 1 | 1 | The effect against the clip |\n"
        "| Odd | row |\n"
        "![Size at its two ends](gallery/param-size.png)\n";
    const auto summaries = guideSummaries(markdown);
    ASSERT_EQ(summaries.size(), 3u);
    EXPECT_EQ(summaries.at("Size"), "Flower size.");
    EXPECT_EQ(summaries.at("Luma Key"), "The brightness above 0.5, with an edge of 0.04 either side.")
        << "a full stop inside a number does not end the sentence";
    EXPECT_EQ(summaries.at("Mix"), "The effect against the clip") << "a row without a full stop is taken whole";
    // Underscores in a registered name match spaces in the guide, so Luma_Key finds Luma Key. A
    // name the guide lacks gives an empty summary.
    EXPECT_EQ(summaryFor(parameter(0, "Luma_Key"), summaries), summaries.at("Luma Key"));
    EXPECT_EQ(summaryFor(parameter(0, "Unknown"), summaries), "");
}

TEST(ParameterGuide, EveryParameterOfTheGuideHasASummaryAndASection) {
    const auto summaries = guideSummaries(guideParameterText());
    EXPECT_EQ(summaries.size(), 23u) << "the effect's parameters, each once";
    std::vector<host::ParameterInfo> all;
    for (const auto& [name, summary] : summaries) {
        // Spaces are turned into underscores, the form in which names reach summaryFor.
        std::string registered = name;
        for (char& c : registered)
            if (c == ' ') c = '_';
        all.push_back(parameter(std::uint32_t(all.size()), registered));
        // Between 9 and 199 characters, so each summary is neither empty nor a whole paragraph.
        EXPECT_GT(summary.size(), 8u) << name;
        EXPECT_LT(summary.size(), 200u) << name << ": a summary is one sentence";
    }
    // Parameters that no section claims go to Other, so exactly these six titles, and no Other,
    // means every guide parameter found its section.
    const auto sections = panelSections(host::ParameterTable(all));
    std::vector<std::string> titles;
    for (const PanelSection& section : sections) titles.push_back(section.title);
    EXPECT_THAT(titles, ElementsAre("Flowers", "Body", "Motion", "Debris", "Mask", "Output"))
        << "no parameter of the guide left to Other";
    // The number of distinct indexes in the order equals the number of parameters, so every
    // parameter has a place in it.
    const std::vector<std::size_t> order = panelOrder(sections);
    EXPECT_EQ(std::set<std::size_t>(order.begin(), order.end()).size(), all.size()) << "each shown once";
}

TEST(ParameterGuide, SectionsHaveTheirOwnOrderAndPutAnotherPluginsParametersLast) {
    const host::ParameterTable table({parameter(0, "Misbehave", ffgl::FF_TYPE_OPTION), parameter(1, "Mix"),
                                      parameter(2, "Note", ffgl::FF_TYPE_TEXT), parameter(3, "Spin"),
                                      parameter(4, "Palette", ffgl::FF_TYPE_OPTION), parameter(5, "Extra")});
    // Only sections with members are listed, giving three here. Palette and Spin fall under
    // Flowers and Mix under Output. Misbehave and Extra fall under Other in table order, while
    // Note, a text parameter, is in no section.
    const auto sections = panelSections(table);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].title, "Flowers");
    EXPECT_THAT(sections[0].parameters, ElementsAre(4u, 3u)) << "Palette before Spin";
    EXPECT_EQ(sections[1].title, "Output");
    EXPECT_EQ(sections[2].title, "Other");
    EXPECT_THAT(sections[2].parameters, ElementsAre(0u, 5u)) << "a text parameter has no control";
    // panelOrder chains the sections one after another: 4, 3 from Flowers, 1 from Output, then 0,
    // 5 from Other.
    EXPECT_THAT(panelOrder(sections), ElementsAre(4u, 3u, 1u, 0u, 5u));
}

}  // namespace
}  // namespace orin::live
