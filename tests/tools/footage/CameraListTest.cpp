// The camera list: a --camera value finds its device by path or name, the
// printed list says each camera's sizes and rates, and a folder without
// capture devices lists none (the list itself needs real cameras, which a
// test machine has not).
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TempFolder.h"
#include "tools/common/ToolError.h"
#include "tools/footage/CameraList.h"

namespace orin::footage {
namespace {

using ::testing::HasSubstr;

const std::vector<CameraInfo> kCameras = {
    {"/dev/video0", "Integrated Camera: Integrated C", {{640, 480, {30, 15}}, {1280, 720, {30}}}},
    {"/dev/video2", "USB Camera", {{1920, 1080, {60, 29.97}}}},
    {"/dev/video4", "", {}},
};

TEST(CameraList, AValueNamesItsDeviceByPathOrName) {
    const struct {
        const char* value;
        const char* device;
    } cases[] = {
        {"/dev/video7", "/dev/video7"},  // a path as it is, listed or not
        {"./my-camera", "./my-camera"},
        {"USB Camera", "/dev/video2"},
        {"usb camera", "/dev/video2"},
        {"Integrated", "/dev/video0"},  // a part of one camera's name
    };
    for (const auto& c : cases) EXPECT_EQ(cameraDevice(c.value, kCameras), c.device) << c.value;

    const struct {
        const char* value;
        const char* message;
    } refused[] = {
        {"Camera", "names several cameras: \"Integrated Camera: Integrated C\", \"USB Camera\""},
        {"Webcam", "no camera named 'Webcam'; the cameras are \"Integrated Camera"},
    };
    for (const auto& c : refused) {
        try {
            cameraDevice(c.value, kCameras);
            ADD_FAILURE() << "accepted: " << c.value;
        } catch (const tools::ToolError& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.value;
        }
    }
    EXPECT_THROW(cameraDevice("USB Camera", {}), tools::ToolError);
}

TEST(CameraList, TheListSaysEachCamerasSizesAndRates) {
    const std::string text = describeCameras(kCameras);
    EXPECT_THAT(text, HasSubstr("/dev/video0  \"Integrated Camera: Integrated C\"\n    640x480  30, 15 fps\n"
                                "    1280x720  30 fps\n"));
    EXPECT_THAT(text, HasSubstr("    1920x1080  60, 30 fps\n"));
    EXPECT_THAT(text, HasSubstr("/dev/video4  (cannot be opened: busy, or no permission)\n"));
    EXPECT_THAT(describeCameras({}), HasSubstr("no cameras"));

    // Nodes named like video devices that are none (plain files) are left out.
    orin::testing::TempFolder folder;
    for (const char* name : {"video0", "video12", "videox", "other"}) std::ofstream(folder / name) << "x";
    EXPECT_TRUE(listCameras(folder.path()).empty());
    EXPECT_TRUE(listCameras(folder / "missing").empty());
}

}  // namespace
}  // namespace orin::footage
