// Where the performance log looks and when: the documents folder of a Linux
// desktop, the candidate folders, and the scan for "FX_PERF" and the
// "perf_on" marker that all instances share.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/FakePerfLogWorld.h"
#include "support/TempFolder.h"
#include "diagnostics/PerfLog.h"
#include "ffgl/Platform.h"
#include "ffgl/XdgUserDirs.h"

namespace orin::testing {
namespace {

// Each row parses the file text with "/home/ana" as the home folder; by the expectations, $HOME is
// replaced, a trailing slash and a CR are dropped, the last uncommented documents line wins, and a
// relative path or another variable gives an empty string.
TEST(XdgDocumentsFolder, ReadsTheDocumentsLine) {
    struct Case {
        const char* what;
        const char* text;
        const char* documents;
    };
    const Case cases[] = {
        {"the usual file",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n",
         "/home/ana/Documents"},
        {"a translated name", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "/home/ana/Dokumente"},
        {"an absolute folder with a trailing slash", "XDG_DOCUMENTS_DIR=\"/data/docs/\"\n", "/data/docs"},
        {"home itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/ana"},
        {"indented, CRLF", "  XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\r\n", "/home/ana/Docs"},
        {"a later line wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", "/home/ana/B"},
        {"commented out", "# XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", ""},
        {"no such line", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", ""},
        {"relative, not allowed", "XDG_DOCUMENTS_DIR=\"Documents\"\n", ""},
        {"another variable", "XDG_DOCUMENTS_DIR=\"$HOMEPATH/Documents\"\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ffgl::xdgDocumentsFolder(c.text, "/home/ana"), c.documents) << c.what;
}

// An environment variable put back as it was (value or absence) when the
// scope ends.
class RestoredVariable {
public:
    // The value is copied into a string at once, since a later setenv may invalidate the pointer
    // getenv returned.
    explicit RestoredVariable(const char* name) : name_(name) {
        if (const char* value = ::getenv(name)) {
            saved_ = value;
            wasSet_ = true;
        }
    }
    // A variable that was absent is unset again rather than set empty, because the documents
    // lookup treats empty and unset HOME alike only by chance of the rows, not by rule here.
    ~RestoredVariable() {
        if (wasSet_)
            ::setenv(name_, saved_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // nullptr unsets it.
    void set(const char* value) const {
        if (value)
            ::setenv(name_, value, 1);
        else
            ::unsetenv(name_);
    }
    // Copying is deleted so two destructors never restore the same variable, which could put back
    // a value in the wrong order.
    RestoredVariable(const RestoredVariable&) = delete;
    RestoredVariable& operator=(const RestoredVariable&) = delete;

private:
    const char* name_;
    std::string saved_;
    bool wasSet_ = false;
};

// The documents folder the platform layer finds from HOME, XDG_CONFIG_HOME
// and the user-dirs.dirs file there, over a scratch folder per row.
TEST(LinuxDocumentsFolder, FromHomeAndTheUserDirsFile) {
    struct Case {
        const char* what;
        const char* home;        // folder under the scratch folder; nullptr: unset; "": set but empty
        const char* configHome;  // the same for XDG_CONFIG_HOME
        std::vector<std::pair<const char*, const char*>> userDirs;  // config folder, user-dirs.dirs text
        const char* documents;   // under the scratch folder; "": none
        bool configHomeRelative = false;  // XDG_CONFIG_HOME given relative to the working directory
    };
    const char* docs = "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
    const char* elsewhere = "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n";
    const Case cases[] = {
        {"no user-dirs file", "home", nullptr, {}, "home/Documents"},
        {"XDG_CONFIG_HOME unset: ~/.config", "home", nullptr, {{"home/.config", docs}}, "home/Docs"},
        {"XDG_CONFIG_HOME empty: ~/.config", "home", "", {{"home/.config", docs}}, "home/Docs"},
        {"XDG_CONFIG_HOME set: that folder, not ~/.config", "home", "config",
         {{"config", elsewhere}, {"home/.config", docs}}, "home/Elsewhere"},
        {"XDG_CONFIG_HOME set without the file", "home", "config", {{"home/.config", docs}}, "home/Documents"},
        {"a file without the documents line", "home", nullptr, {{"home/.config", "XDG_MUSIC_DIR=\"$HOME/M\"\n"}},
         "home/Documents"},
        {"a relative XDG_CONFIG_HOME is ignored", "home", "config",
         {{"config", elsewhere}, {"home/.config", docs}}, "home/Docs", true},
        {"no HOME", nullptr, nullptr, {}, ""},
        {"no HOME, the file naming $HOME/Docs", nullptr, "config", {{"config", docs}}, ""},
        {"HOME empty", "", nullptr, {}, ""},
    };
    // Both variables are saved once for the whole loop and restored after the last row; every row
    // sets both, so no row inherits the previous row's values.
    const RestoredVariable home("HOME"), configHome("XDG_CONFIG_HOME");
    for (const Case& c : cases) {
        // A fresh scratch folder per row, so a user-dirs.dirs file written for an earlier row
        // cannot be found.
        const TempFolder scratch;
        // An empty name maps to an empty string, not the scratch root, which gives the "set but
        // empty" rows.
        auto underScratch = [&](const char* folder) { return *folder ? scratch / folder : std::string(); };
        for (const auto& [folder, text] : c.userDirs) {
            std::filesystem::create_directories(scratch / folder);
            std::ofstream(scratch / folder + "/user-dirs.dirs") << text;
        }
        home.set(c.home ? underScratch(c.home).c_str() : nullptr);
        std::string config = c.configHome ? underScratch(c.configHome) : std::string();
        // The same folder as a relative path; the row expects the lookup to ignore it and fall
        // back to ~/.config.
        if (c.configHomeRelative)
            config = std::filesystem::relative(config, std::filesystem::current_path()).string();
        configHome.set(c.configHome ? config.c_str() : nullptr);
        // An empty documents entry means the lookup must return an empty string, not a scratch
        // path.
        const std::string expected = *c.documents ? scratch / c.documents : std::string();
        EXPECT_EQ(ffgl::platform::documentsFolder(), expected) << c.what;
    }
}

// The documents folder comes first and each variable the lookup finds adds its Documents folder
// after it, all with OrinFX and the separator appended.
TEST(PerfLogFolders, DocumentsThenTheThreeVariablesWherePresent) {
    // Static so the lambda can use it without capturing anything.
    static std::map<std::string, std::string> environment;
    auto lookUp = [](const char* name, std::string* value) {
        const auto found = environment.find(name);
        if (found == environment.end()) return false;
        *value = found->second;
        return true;
    };
    environment = {{"USERPROFILE", "C:\\Users\\ana"}, {"PUBLIC", "C:\\Users\\Public"}};
    EXPECT_EQ(perfLogFolders("C:\\Users\\ana\\Documents", lookUp, "\\"),
              (std::vector<std::string>{"C:\\Users\\ana\\Documents\\OrinFX\\", "C:\\Users\\ana\\Documents\\OrinFX\\",
                                        "C:\\Users\\Public\\Documents\\OrinFX\\"}))
        << "duplicates are kept";
    // PUBLIC set but empty still yields an entry, rooted at the separator, while the empty
    // documents folder yields none.
    environment = {{"OneDrive", "/od"}, {"PUBLIC", ""}};
    EXPECT_EQ(perfLogFolders("", lookUp, "/"),
              (std::vector<std::string>{"/od/Documents/OrinFX/", "/Documents/OrinFX/"}))
        << "no documents folder; an empty variable still counts";
}

class PerfSwitchScanTest : public ::testing::Test {
protected:
    // Each candidate ends in a slash because the tests join file names onto it by plain
    // concatenation.
    void SetUp() override {
        for (const char* name : {"first", "second"}) {
            std::filesystem::create_directories(folder / name);
            world.folders.push_back(folder / (std::string(name) + "/"));
        }
    }
    // An empty file is enough for the scan to count the marker.
    void mark(int candidate) { std::ofstream(world.folders[std::size_t(candidate)] + "perf_on"); }
    void unmark(int candidate) { std::filesystem::remove(world.folders[std::size_t(candidate)] + "perf_on"); }

    TempFolder folder;
    FakePerfLogWorld world;
    PerfSwitchScan scan;
};

TEST_F(PerfSwitchScanTest, TheMarkerOrTheVariableSwitchesItOn) {
    EXPECT_FALSE(scan.check(world, 10.0).on) << "neither";

    // Marked after the scan at 10 s, so the check at 12.9 s still reports that older result; 13.0
    // s is the first time a new scan is due.
    mark(1);
    mark(0);
    EXPECT_FALSE(scan.check(world, 12.9).on) << "the last scan holds for 3 seconds";
    const PerfSwitchScan::Result& marked = scan.check(world, 13.0);
    EXPECT_TRUE(marked.on);
    EXPECT_EQ(marked.folder, world.folders[0]) << "the first folder in the search order";

    unmark(0);
    unmark(1);
    // The check at 16 s is 3 s after the last scan, so it scans again, finds no marker and is
    // switched on by the variable alone.
    world.variable = true;
    const PerfSwitchScan::Result& variable = scan.check(world, 16.0);
    EXPECT_TRUE(variable.on);
    EXPECT_EQ(variable.folder, world.folders[0]) << "only the variable: the first candidate";

    // 19 s is again 3 s on, so this check scans afresh and, with no candidate, reports an empty
    // folder.
    world.folders.clear();
    EXPECT_EQ(scan.check(world, 19.0).folder, "") << "no candidate: the current directory";
}

TEST_F(PerfSwitchScanTest, AClockThatJumpsBackScansAgain) {
    EXPECT_FALSE(scan.check(world, 1000.0).on);
    mark(0);
    // The scan at 1000 s makes the next one due at 1003 s: from 995 s that is 8 s ahead and is
    // kept, from 980 s it is 23 s ahead and counts as a jump.
    EXPECT_FALSE(scan.check(world, 995.0).on) << "a small step back keeps the scan";
    EXPECT_TRUE(scan.check(world, 980.0).on) << "next scan more than 10 s ahead: the clock jumped";
}

}  // namespace
}  // namespace orin::testing
