// What orin-live tells over the picture, whether or not the panel shows:
// one message line at the bottom, as a video player does (a changed value,
// a saved file, an error), which fades after a few seconds; and while
// recording, a red dot with the recording's length at the top right. Both
// are drawn on Dear ImGui's foreground, inside the current ImGui frame.
#pragma once

#include <string>

namespace orin::live {

// The picture's place in the window, in ImGui's units (window units, the
// origin top left).
struct OverlayArea {
    float left = 0, top = 0, right = 0, bottom = 0;
};

class MessageLine {
public:
    // Seconds a message stays fully shown, then the seconds it fades over.
    static constexpr double kShownSeconds = 3.0;
    static constexpr double kFadeSeconds = 1.0;

    // An ordinary message; it replaces the one shown.
    void say(std::string text) { show(std::move(text), false); }
    // An error, shown in red and for longer.
    void warn(std::string text) { show(std::move(text), true); }

    // The latest message at the bottom of the picture, if it has not faded.
    void draw(const OverlayArea& picture) const;

private:
    void show(std::string text, bool warning);

    std::string text_;
    bool warning_ = false;
    double shownAt_ = 0.0;
};

// "mm:ss" of a length in seconds (whole seconds, rounded down; minutes go
// on past 59).
std::string minutesAndSeconds(double seconds);

// While recording: a red dot and the recording's length at the top right
// of the picture.
void drawRecordingIndicator(const OverlayArea& picture, double recordedSeconds);

}  // namespace orin::live
