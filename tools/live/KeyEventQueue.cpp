/*
 * takeFrame drains waiting events into one frame, tracking each key's state in down_. A key's
 * second change within the frame stops it there, and the rest wait.
 */
#include "tools/live/KeyEventQueue.h"

namespace orin::live {

bool KeyEventQueue::queues(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT;
}

std::vector<SDL_Event> KeyEventQueue::takeFrame() {
    std::vector<SDL_Event> frame;
    std::vector<bool> changed(down_.size(), false);
    while (!waiting_.empty()) {
        const SDL_Event& event = waiting_.front();
        if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
            const std::size_t key = std::size_t(event.key.keysym.scancode);
            const bool down = event.type == SDL_KEYDOWN;
            // A held key's repeats match down_ and change nothing; scancodes past the table pass
            // unchecked.
            if (key < down_.size() && down_[key] != down) {
                // The event stays at the queue's front for the next frame: down A, up A, down A
                // come out as three frames of one event each.
                if (changed[key]) break;
                changed[key] = true;
                down_[key] = down;
            }
        }
        frame.push_back(event);
        waiting_.pop_front();
    }
    return frame;
}

}  // namespace orin::live
