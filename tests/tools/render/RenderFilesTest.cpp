// orin-render's files: input sequences are found, sorted and checked before
// rendering; output frames appear whole or not at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TempFolder.h"
#include "host/HostError.h"
#include "media/MediaError.h"
#include "media/PngIO.h"
#include "tools/render/InputFrames.h"
#include "tools/render/OutputFolder.h"

namespace orin::render {
namespace {

namespace fs = std::filesystem;
using host::HostError;
using orin::testing::TempFolder;
using media::Image;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Tests how input sequences are resolved and how output frames are written. InputFrames::resolve
// takes a folder, one file or a glob, keeps the picture files sorted by name and checks that all
// of them share one size. Its failures arrive as HostError or MediaError, which errorOf turns into
// text. OutputFolder::prepare creates the folder and sets the width of the frame numbers from the
// frame count. marked builds a picture whose first pixel holds a red value and full alpha, so a
// loaded frame can be told apart from the others.
Image marked(std::uint32_t width, std::uint32_t height, std::uint8_t mark) {
    Image image(width, height);
    image.pixels[0] = mark;
    image.pixels[3] = 255;
    return image;
}

// Returns the message of a HostError or MediaError thrown by the action, or "(no error)" so that a
// failed match shows nothing was thrown; any other exception type passes through and fails the
// test.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const HostError& error) {
        return error.what();
    } catch (const media::MediaError& error) {  // from reading or writing the pictures
        return error.what();
    }
    return "(no error)";
}

TEST(InputFrames, FolderGivesItsPngsSortedByNameAndLoops) {
    TempFolder folder;
    media::writePng(folder / "b.png", marked(4, 2, 2));
    media::writePng(folder / "a.png", marked(4, 2, 1));
    media::writePng(folder / "c.PNG", marked(4, 2, 3));
    std::ofstream(folder / "notes.txt") << "ignored";

    // Only picture files are kept, the upper-case .PNG among them, while notes.txt is skipped;
    // width and height come from the files themselves.
    const InputFrames frames = InputFrames::resolve(folder.path());
    EXPECT_THAT(frames.paths(), ElementsAre(folder / "a.png", folder / "b.png", folder / "c.PNG"));
    EXPECT_EQ(frames.width(), 4u);
    EXPECT_EQ(frames.height(), 2u);
    EXPECT_EQ(frames.load(0).pixels[0], 1);
    // load wraps the index around the count: 4 % 3 = 1 selects b.png, which is marked 2.
    EXPECT_EQ(frames.load(4).pixels[0], 2) << "frame 4 of a 3-file sequence is the second file";

    // A glob keeps only the matching names, and keeps them in sorted order as well.
    const InputFrames globbed = InputFrames::resolve(folder / "[ab].png");
    EXPECT_THAT(globbed.paths(), ElementsAre(folder / "a.png", folder / "b.png"));
}

TEST(InputFrames, RefusesSequencesThatCannotBeRendered) {
    TempFolder folder;
    fs::create_directories(folder / "empty");
    fs::create_directories(folder / "mixed");
    media::writePng(folder / "mixed/1.png", marked(4, 2, 0));
    media::writePng(folder / "mixed/2.png", marked(5, 2, 0));
    fs::create_directories(folder / "broken");
    std::ofstream(folder / "broken/1.png") << "not a png";

    EXPECT_THAT(errorOf([&] { InputFrames::resolve(folder / "empty"); }),
                HasSubstr("has no pictures (PNG or JPEG files: .png, .jpg, .jpeg)"));
    EXPECT_THAT(errorOf([&] { InputFrames::resolve("/dev/null"); }), HasSubstr("is a device or special file"));
    EXPECT_THAT(errorOf([&] { InputFrames::resolve(folder / "nothing-*.png"); }), HasSubstr("no input files match"));
    // Sizes are checked against the first file by name, so 2.png at 5x2 is refused because 1.png
    // is 4x2.
    EXPECT_THAT(errorOf([&] { InputFrames::resolve(folder / "mixed"); }),
                HasSubstr("is 5x2 but '" + (folder / "mixed/1.png") + "' is 4x2"));
    // The content is checked while resolving, so a file that only has a .png name fails before
    // anything is rendered.
    EXPECT_THAT(errorOf([&] { InputFrames::resolve(folder / "broken"); }), HasSubstr("is not a PNG file"));
}

TEST(OutputFolder, CreatesTheFolderAndWritesWholeFramesOnly) {
    TempFolder folder;
    const std::string out = folder / "deep/er/out";
    // Missing parent folders are created; a count of three still gets four-digit frame numbers.
    const OutputFolder output = OutputFolder::prepare(out, 3);
    EXPECT_TRUE(fs::is_directory(out));
    EXPECT_EQ(output.framePath(2), out + "/frame_0002.png");

    output.writeFrame(2, marked(3, 3, 77));
    EXPECT_EQ(media::readPng(out + "/frame_0002.png").pixels[0], 77);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename().string());
    EXPECT_THAT(names, ElementsAre("frame_0002.png")) << "no probe or partial file is left behind";

    // 123456 frames need six digits, so frame 7 becomes frame_000007.
    EXPECT_EQ(OutputFolder::prepare(folder / "long", 123456).framePath(7), (folder / "long") + "/frame_000007.png");
}

TEST(OutputFolder, RefusesPlacesItCannotWriteTo) {
    TempFolder folder;
    std::ofstream(folder / "file") << "x";
    EXPECT_THAT(errorOf([&] { OutputFolder::prepare(folder / "file", 1); }), HasSubstr("exists and is not a folder"));
    // A path below a file cannot be created, which gives a different message from a file standing
    // where the folder should be.
    EXPECT_THAT(errorOf([&] { OutputFolder::prepare(folder / "file/sub", 1); }), HasSubstr("cannot create output folder"));
}

}  // namespace
}  // namespace orin::render
