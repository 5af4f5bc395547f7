// The keyboard's way to Dear ImGui: a tap between two frames reaches it as
// a press in one frame and a release in the next, in the order typed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/live/KeyEventQueue.h"

namespace orin::live {
namespace {

SDL_Event key(SDL_Scancode code, bool down, bool repeat = false) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.keysym.scancode = code;
    event.key.repeat = repeat;
    return event;
}

SDL_Event text(const char* typed) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", typed);
    return event;
}

// "B+" a key down, "B-" up (B: Backspace, A: the a key), text as typed.
std::string described(const std::vector<SDL_Event>& events) {
    std::string out;
    for (const SDL_Event& event : events) {
        if (!out.empty()) out += ' ';
        if (event.type == SDL_TEXTINPUT) {
            out += std::string("'") + event.text.text + "'";
            continue;
        }
        out += event.key.keysym.scancode == SDL_SCANCODE_BACKSPACE ? "B" : "A";
        out += event.type == SDL_KEYDOWN ? (event.key.repeat ? "r" : "+") : "-";
    }
    return out;
}

TEST(KeyEventQueue, EachFrameChangesAKeyOnceAndKeepsTheOrder) {
    KeyEventQueue queue;
    // Between two frames: "a" typed, then three taps of Backspace.
    for (const SDL_Event& event :
         {key(SDL_SCANCODE_A, true), text("a"), key(SDL_SCANCODE_A, false), key(SDL_SCANCODE_BACKSPACE, true),
          key(SDL_SCANCODE_BACKSPACE, false), key(SDL_SCANCODE_BACKSPACE, true), key(SDL_SCANCODE_BACKSPACE, false),
          key(SDL_SCANCODE_BACKSPACE, true), key(SDL_SCANCODE_BACKSPACE, false)})
        queue.push(event);
    const char* const frames[] = {"A+ 'a'", "A- B+", "B-", "B+", "B-", "B+", "B-", ""};
    for (const char* expected : frames) EXPECT_EQ(described(queue.takeFrame()), expected);
    EXPECT_EQ(queue.waiting(), 0u);
}

TEST(KeyEventQueue, AHeldKeysRepeatsGoAlongWithoutWaiting) {
    KeyEventQueue queue;
    queue.push(key(SDL_SCANCODE_BACKSPACE, true));
    EXPECT_EQ(described(queue.takeFrame()), "B+");
    for (int i = 0; i < 3; ++i) queue.push(key(SDL_SCANCODE_BACKSPACE, true, true));
    queue.push(key(SDL_SCANCODE_BACKSPACE, false));
    EXPECT_EQ(described(queue.takeFrame()), "Br Br Br B-") << "repeats of a key already down change nothing";
    EXPECT_TRUE(KeyEventQueue::queues(text("x")));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    EXPECT_FALSE(KeyEventQueue::queues(motion)) << "the mouse goes straight to ImGui";
}

}  // namespace
}  // namespace orin::live
