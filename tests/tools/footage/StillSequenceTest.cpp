// Still pictures as a sequence: found, sorted and checked before they are
// used, looped when fewer than the frames asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "media/MediaError.h"
#include "media/PngIO.h"
#include "support/FootageFiles.h"
#include "support/TempFolder.h"
#include "tools/common/ToolError.h"
#include "tools/footage/StillSequence.h"

namespace orin::footage {
namespace {

namespace fs = std::filesystem;
using orin::testing::markedPicture;
using orin::testing::TempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs the action and returns the message of a ToolError or MediaError it throws; any other
// exception escapes and fails the test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const tools::ToolError& error) {
        return error.what();
    } catch (const media::MediaError& error) {  // from reading the pictures
        return error.what();
    }
    // Reached only when the action throws nothing; this text holds none of the messages the checks
    // look for, so a wrongly accepted sequence fails with it shown.
    return "(no error)";
}

TEST(StillSequence, FolderGivesItsPicturesSortedByNameAndLoops) {
    TempFolder folder;
    media::writePng(folder / "b.png", markedPicture(4, 2, 2));
    media::writePng(folder / "a.png", markedPicture(4, 2, 1));
    media::writePng(folder / "c.PNG", markedPicture(4, 2, 3));
    // A file that is not a picture; it must not appear among the paths.
    std::ofstream(folder / "notes.txt") << "ignored";

    const StillSequence frames = StillSequence::resolve(folder.path());
    // Sorted by name, a before b before c, and the upper-case .PNG is taken as a picture too.
    EXPECT_THAT(frames.paths(), ElementsAre(folder / "a.png", folder / "b.png", folder / "c.PNG"));
    EXPECT_EQ(frames.width(), 4u);
    EXPECT_EQ(frames.height(), 2u);
    // The mark given to markedPicture reads back as the first pixel byte, so 1 means a.png was
    // loaded.
    EXPECT_EQ(frames.load(0).pixels[0], 1);
    // Indexes wrap around the sequence: 4 % 3 = 1, the second file, b.png, marked 2.
    EXPECT_EQ(frames.load(4).pixels[0], 2) << "frame 4 of a 3-file sequence is the second file";

    // The glob [ab].png matches a.png and b.png but not c.PNG.
    const StillSequence globbed = StillSequence::resolve(folder / "[ab].png");
    EXPECT_THAT(globbed.paths(), ElementsAre(folder / "a.png", folder / "b.png"));
    EXPECT_THAT(StillSequence::resolve(folder.path(), 2).paths(), ElementsAre(folder / "a.png", folder / "b.png"))
        << "files past the frames wanted are left out";
}

TEST(StillSequence, RefusesSequencesThatCannotBeUsed) {
    TempFolder folder;
    fs::create_directories(folder / "empty");
    fs::create_directories(folder / "mixed");
    media::writePng(folder / "mixed/1.png", markedPicture(4, 2, 0));
    media::writePng(folder / "mixed/2.png", markedPicture(5, 2, 0));
    fs::create_directories(folder / "broken");
    std::ofstream(folder / "broken/1.png") << "not a png";

    EXPECT_THAT(errorOf([&] { StillSequence::resolve(folder / "empty"); }),
                HasSubstr("has no pictures (PNG or JPEG files: .png, .jpg, .jpeg)"));
    EXPECT_THAT(errorOf([&] { StillSequence::resolve("/dev/null"); }), HasSubstr("is a device or special file"));
    EXPECT_THAT(errorOf([&] { StillSequence::resolve(folder / "nothing-*.png"); }),
                HasSubstr("no input files match"));
    // The first picture sets the size the later ones must match, so the message names 2.png at 5x2
    // against 1.png at 4x2.
    EXPECT_THAT(errorOf([&] { StillSequence::resolve(folder / "mixed"); }),
                HasSubstr("is 5x2 but '" + (folder / "mixed/1.png") + "' is 4x2"));
    EXPECT_THAT(errorOf([&] { StillSequence::resolve(folder / "broken"); }), HasSubstr("is not a PNG file"));
    // Limit 4 * 2 * 4 = 32 bytes: 1.png at 4x2 decodes to exactly 32 and passes, 2.png at 5x2
    // needs 40 and is refused, and that refusal is what is reported here rather than the size
    // mismatch.
    EXPECT_THAT(errorOf([&] { StillSequence::resolve(folder / "mixed", 2, 4 * 2 * 4); }),
                HasSubstr("'" + (folder / "mixed/2.png") + "': it declares 5x2 pixels, 40 bytes decoded, more than the "
                          "limit of 32 bytes"))
        << "the limit holds for every picture of a sequence";
}

}  // namespace
}  // namespace orin::footage
