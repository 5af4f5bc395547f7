// orin-live's window: SDL2's video, one resizable window, its OpenGL 4.1
// core context (as a host::PlatformContext, so the host library's
// GLContext wraps it like its own headless ones), and Dear ImGui on it.
// Each owner undoes only what it made; destroy in reverse order: panel,
// (everything holding GL objects), context, window.
#pragma once

#include <SDL.h>

#include <string>

#include "host/PlatformContext.h"
#include "media/Image.h"

namespace orin::live {

class LiveWindow {
public:
    // Starts SDL's video and opens the window for a picture of that size
    // (initialWindowSize: at least 640 wide, within the display), hidden
    // until show(), so a failure further on never flashes one. Throws
    // tools::ToolError naming the cause (no display, ...).
    LiveWindow(const std::string& title, std::uint32_t pictureWidth, std::uint32_t pictureHeight, bool fullscreen);
    ~LiveWindow();
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    SDL_Window* handle() const { return window_; }
    void show();
    void toggleFullscreen();
    // The size GL draws at (pixels, which may differ from window units).
    void drawableSize(int& width, int& height) const;
    // The back buffer as a top-row-first opaque picture: what the window
    // shows once swapped. Call before swap().
    media::Image readBackBuffer() const;
    void swap();

private:
    SDL_Window* window_ = nullptr;
    bool fullscreen_ = false;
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

    // True when ImGui used the event (typing into a field): the tool's keys
    // then leave it alone.
    bool handle(const SDL_Event& event);
    void beginFrame();
    void render();
};

}  // namespace orin::live
