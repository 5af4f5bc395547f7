// orin-bench's command line: --against with its alternations, what it does
// not go with, and which module file a path to another build names.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchOptions.h"
#include "support/TempFolder.h"

namespace orin::bench {
namespace {

// Both the spaced and the "=" form of --against are accepted; without --alternations the count
// defaults to 5, and with no arguments againstPath stays empty.
TEST(BenchOptions, AgainstTakesAnotherBuildAndItsAlternations) {
    const BenchOptions defaults = parseBenchOptions({"--against", "/builds/old"});
    EXPECT_EQ(defaults.againstPath, "/builds/old");
    EXPECT_EQ(defaults.alternations, 5u);
    const BenchOptions seven = parseBenchOptions({"--against=/builds/old", "--alternations", "7", "--frames", "2"});
    EXPECT_EQ(seven.alternations, 7u);
    EXPECT_EQ(seven.frames, 2u);
    EXPECT_TRUE(parseBenchOptions({}).againstPath.empty());
}

// Each line must throw UsageError: reference options beside --against, --alternations without
// --against or with a zero or non-numeric count, and --against with no path.
TEST(BenchOptions, RefusesWhatAgainstDoesNotGoWith) {
    const std::vector<std::vector<std::string>> lines = {
        {"--against", "/b", "--reference", "/r.so"},  // no reference module is measured
        {"--against", "/b", "--reference-frames", "9"},
        {"--alternations", "5"},                      // only with --against
        {"--against", "/b", "--alternations", "0"},
        {"--against", "/b", "--alternations", "many"},
        {"--against"},
    };
    for (const auto& line : lines) {
        // Joins the arguments with spaces so that a failing expectation names the line that did
        // not throw.
        std::string text;
        for (const std::string& arg : line) text += arg + " ";
        EXPECT_THROW(parseBenchOptions(line), UsageError) << text;
    }
}

// A folder holding plugin/<name> yields that file, a folder holding <name> directly yields that,
// and a path to a file is taken as it stands even when its name differs.
TEST(LocatePluginModule, FindsTheModuleOfABuildFolderOrTakesAFile) {
    testing::TempFolder folder;
    std::filesystem::create_directories(folder / "build/plugin");
    std::filesystem::create_directories(folder / "copies");
    std::filesystem::create_directories(folder / "empty");
    for (const char* file : {"build/plugin/Orin_Petalfall.so", "copies/Orin_Petalfall.so", "other.so"})
        std::ofstream(folder / file) << "module";

    EXPECT_EQ(locatePluginModule(folder / "build", "Orin_Petalfall.so"), folder / "build/plugin/Orin_Petalfall.so");
    EXPECT_EQ(locatePluginModule(folder / "copies", "Orin_Petalfall.so"), folder / "copies/Orin_Petalfall.so");
    EXPECT_EQ(locatePluginModule(folder / "other.so", "Orin_Petalfall.so"), folder / "other.so");
    // A folder without the module and a path that does not exist both throw UsageError.
    EXPECT_THROW(locatePluginModule(folder / "empty", "Orin_Petalfall.so"), UsageError);
    EXPECT_THROW(locatePluginModule(folder / "missing", "Orin_Petalfall.so"), UsageError);
}

}  // namespace
}  // namespace orin::bench
