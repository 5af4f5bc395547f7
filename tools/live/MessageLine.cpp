/*
 * Draws the fading message line and the recording indicator on Dear ImGui's foreground draw list,
 * clipped to the picture's area. MessageLine::show records the text, whether it is a warning, and
 * the time from a steady clock. draw, called inside each ImGui frame, works out from that time how
 * opaque the line is and draws nothing once it has faded. Both drawings put a rounded dark box
 * behind their text, kMargin in from the picture's edges.
 */
#include "tools/live/MessageLine.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace orin::live {
namespace {

constexpr float kMargin = 10.0f;
constexpr float kPadding = 6.0f;
// Errors stay this many times longer than ordinary messages.
constexpr double kWarningLonger = 2.0;

double nowSeconds() {
    // A steady clock, so changes to the system time neither cut a message short nor keep it on.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ImU32 withAlpha(ImU32 colour, float alpha) {
    // Scales the colour's own alpha rather than replacing it: alpha 170 at 0.5 gives lround(85.0)
    // = 85, and the colour channels are kept.
    const float opaque = float((colour >> IM_COL32_A_SHIFT) & 0xFF);
    const unsigned a = unsigned(std::lround(opaque * std::clamp(alpha, 0.0f, 1.0f)));
    return (colour & ~IM_COL32_A_MASK) | (ImU32(a) << IM_COL32_A_SHIFT);
}

}  // namespace

void MessageLine::show(std::string text, bool warning) {
    text_ = std::move(text);
    warning_ = warning;
    shownAt_ = nowSeconds();
}

void MessageLine::draw(const OverlayArea& picture) const {
    if (text_.empty() || picture.right <= picture.left) return;
    // A warning stays 3 × 2 = 6 s and an ordinary message 3 s; each then fades over 1 s.
    const double shown = kShownSeconds * (warning_ ? kWarningLonger : 1.0);
    const double age = nowSeconds() - shownAt_;
    if (age >= shown + kFadeSeconds) return;
    // Alpha falls linearly during the fade: an ordinary message is drawn at 0.75 at age 3.25 s,
    // and not at all from 4 s on.
    const float alpha = age <= shown ? 1.0f : float(1.0 - (age - shown) / kFadeSeconds);

    ImDrawList* list = ImGui::GetForegroundDrawList();
    // A long line (P's) wraps within the picture.
    const float wrapWidth = std::max(picture.right - picture.left - 2 * (kMargin + kPadding), 40.0f);
    const ImVec2 size = ImGui::CalcTextSize(text_.c_str(), nullptr, false, wrapWidth);
    // The box's bottom edge sits kMargin above the picture's bottom, with the text kPadding inside
    // it.
    const ImVec2 at(picture.left + kMargin, picture.bottom - kMargin - size.y - kPadding);
    list->PushClipRect(ImVec2(picture.left, picture.top), ImVec2(picture.right, picture.bottom), true);
    list->AddRectFilled(ImVec2(at.x - kPadding, at.y - kPadding),
                        ImVec2(at.x + size.x + kPadding, at.y + size.y + kPadding),
                        withAlpha(warning_ ? IM_COL32(110, 10, 10, 210) : IM_COL32(0, 0, 0, 170), alpha), 4.0f);
    list->AddText(nullptr, 0.0f, at,
                  withAlpha(warning_ ? IM_COL32(255, 200, 190, 255) : IM_COL32(255, 255, 255, 255), alpha),
                  text_.c_str(), nullptr, wrapWidth);
    list->PopClipRect();
}

std::string minutesAndSeconds(double seconds) {
    // Negative lengths count as 0; 125.7 s gives 125 whole seconds, "02:05", and 6000 s gives
    // "100:00".
    const long whole = long(std::floor(std::max(seconds, 0.0)));
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld", whole / 60, whole % 60);
    return text;
}

void drawRecordingIndicator(const OverlayArea& picture, double recordedSeconds) {
    if (picture.right <= picture.left) return;
    const std::string length = minutesAndSeconds(recordedSeconds);
    const ImVec2 size = ImGui::CalcTextSize(length.c_str());
    const float radius = size.y * 0.4f;
    const float width = 2 * radius + kPadding + size.x;
    // at is chosen so the box ends kMargin left of the picture's right edge: at.x + width +
    // kPadding = right - kMargin.
    const ImVec2 at(picture.right - kMargin - kPadding - width, picture.top + kMargin + kPadding);
    ImDrawList* list = ImGui::GetForegroundDrawList();
    list->PushClipRect(ImVec2(picture.left, picture.top), ImVec2(picture.right, picture.bottom), true);
    list->AddRectFilled(ImVec2(at.x - kPadding, at.y - kPadding),
                        ImVec2(at.x + width + kPadding, at.y + size.y + kPadding), IM_COL32(0, 0, 0, 170), 4.0f);
    // The dot's radius is 0.4 of the text height, and it is centred on the text's middle line.
    list->AddCircleFilled(ImVec2(at.x + radius, at.y + size.y * 0.5f), radius, IM_COL32(230, 30, 30, 255), 16);
    list->AddText(ImVec2(at.x + 2 * radius + kPadding, at.y), IM_COL32(255, 255, 255, 255), length.c_str());
    list->PopClipRect();
}

}  // namespace orin::live
