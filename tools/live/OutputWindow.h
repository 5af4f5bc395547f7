// The picture alone on a display of its own (a projector): a borderless
// window covering that display exactly, drawn with the main window's GL
// context (one context, made current on each window in turn), the picture
// scaled to fit with its aspect kept. It takes no controls: the keys reach
// the tool from either window, the panel stays in the main one.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace orin::live {

class OutputWindow {
public:
    // Opens the window on display `display` (see displayBounds). Throws
    // tools::ToolError when there is no such display or no window.
    OutputWindow(const char* title, int display);
    ~OutputWindow();
    OutputWindow(const OutputWindow&) = delete;
    OutputWindow& operator=(const OutputWindow&) = delete;

    SDL_Window* handle() const { return window_; }
    Uint32 id() const { return SDL_GetWindowID(window_); }
    int display() const { return display_; }

    // Shows framebuffer `source` (width x height) in the window: makes the
    // context current on it, draws, swaps, and makes the context current
    // on `main` again. Throws tools::ToolError when the context cannot be
    // made current.
    void present(SDL_GLContext context, SDL_Window* main, std::uint32_t source, std::uint32_t width,
                 std::uint32_t height);

private:
    SDL_Window* window_ = nullptr;
    int display_ = 0;
    bool paced_ = false;  // swap interval set
};

}  // namespace orin::live
