// The keyboard's events on their way to Dear ImGui. ImGui 1.86 reads the
// keys as a state sampled once a frame, so a key pressed and released
// between two frames never counts as pressed: at a few frames a second a
// quick tap is lost. The queue hands over, each frame, the events in the
// order they came up to the first one that would change a key a second
// time in that frame; the rest wait for the next frame. Text goes in the
// same order, so that typing and Backspace keep their sequence.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <deque>
#include <vector>

namespace orin::live {

class KeyEventQueue {
public:
    // Whether the queue takes the event: key down and up, and text.
    static bool queues(const SDL_Event& event);

    void push(const SDL_Event& event) { waiting_.push_back(event); }

    // The events for this frame: in order, each key pressed or released at
    // most once (a held key's repeats change nothing and go along).
    std::vector<SDL_Event> takeFrame();

    std::size_t waiting() const { return waiting_.size(); }

private:
    std::deque<SDL_Event> waiting_;
    // Keys down as the events handed over so far leave them, by scancode.
    std::vector<bool> down_ = std::vector<bool>(SDL_NUM_SCANCODES, false);
};

}  // namespace orin::live
