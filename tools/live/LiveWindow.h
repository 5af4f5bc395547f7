// orin-live's main window: SDL2's video, one resizable window, its OpenGL 4.1
// core context (as a host::PlatformContext, so the host library's
// GLContext wraps it like its own headless ones), and Dear ImGui on it.
// Each owner undoes only what it made; destroy in reverse order: panel,
// (everything holding GL objects), output window, context, window.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "host/PlatformContext.h"
#include "media/Image.h"
#include "tools/live/FitViewport.h"

namespace orin::live {

// Makes a window cover a display exactly: no border, at the display's
// position and size. Unlike SDL's full-screen modes this needs no window
// manager to honour it (without one those leave the window where it was,
// while SDL takes it for the display's size).
void coverDisplay(SDL_Window* window, const SDL_Rect& bounds);

// The bounds of display `index`. Throws tools::ToolError when there is no
// such display, naming how many there are.
SDL_Rect displayBounds(int index);

// Into the current framebuffer 0 of drawableWidth x drawableHeight pixels:
// dark bars, and the picture of framebuffer `source` (width x height)
// scaled into `place`.
void drawPicture(std::uint32_t source, std::uint32_t width, std::uint32_t height, int drawableWidth,
                 int drawableHeight, const ViewRect& place);

class LiveWindow {
public:
    // Starts SDL's video and opens the window for a picture of that size
    // with `panelWidth` columns beside it (initialWindowSize: the picture
    // at least 640 wide, within the display), hidden until show(), so a
    // failure further on never flashes one. Throws tools::ToolError naming
    // the cause (no display, ...).
    LiveWindow(const std::string& title, std::uint32_t pictureWidth, std::uint32_t pictureHeight, int panelWidth,
               bool fullscreen);
    ~LiveWindow();
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    SDL_Window* handle() const { return window_; }
    Uint32 id() const { return SDL_GetWindowID(window_); }
    // The display the window's centre is on, 0 when SDL cannot tell.
    int display() const;
    void show();
    // Full screen covers the window's display exactly (coverDisplay);
    // leaving it puts the window back where and as large as it was.
    void setFullscreen(bool on);
    bool fullscreen() const { return fullscreen_; }
    // The window's size in window units (what ImGui lays out in).
    void size(int& width, int& height) const;
    // The size GL draws at (pixels, which may differ from window units).
    void drawableSize(int& width, int& height) const;
    // The back buffer as a top-row-first opaque picture: what the window
    // shows once swapped. Call before swap().
    media::Image readBackBuffer() const;
    void swap();

private:
    SDL_Window* window_ = nullptr;
    bool fullscreen_ = false;
    SDL_Rect windowed_{0, 0, 0, 0};  // where the window was before full screen
};

// The window's GL context: OpenGL 4.1 core with the debug flag.
class WindowGLContext final : public host::PlatformContext {
public:
    // Throws tools::ToolError when the driver offers no 4.1 core context.
    explicit WindowGLContext(SDL_Window* window);
    ~WindowGLContext() override;
    void makeCurrent() override;
    void releaseCurrent() override;
    SDL_GLContext handle() const { return context_; }

private:
    SDL_Window* window_;
    SDL_GLContext context_ = nullptr;
};

// Dear ImGui with its SDL2 and OpenGL3 back-ends (Debian's libimgui-dev).
// The OpenGL3 back-end saves and restores every GL state it touches, so the
// host's state between plugin calls stays as the plugin expects it.
class ImGuiLayer {
public:
    ImGuiLayer(SDL_Window* window, SDL_GLContext context);
    ~ImGuiLayer();
    ImGuiLayer(const ImGuiLayer&) = delete;
    ImGuiLayer& operator=(const ImGuiLayer&) = delete;

    // Gives ImGui an event of the main window; the keyboard's come through
    // a KeyEventQueue, so that no quick tap is lost.
    void feed(const SDL_Event& event);
    // Whether a text field takes the keyboard: the tool's keys leave it alone.
    bool wantsText() const;
    // Hides the mouse cursor (over the output window) or gives it back to
    // ImGui, which otherwise shows it on every frame.
    void hideCursor(bool hidden);
    void beginFrame();
    void render();
};

}  // namespace orin::live
