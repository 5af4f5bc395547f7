/*
 * Opens and runs orin-live's SDL2 window, its OpenGL 4.1 core context and the Dear ImGui layer on
 * it, plus helpers that place a window over a display and blit a rendered framebuffer into the
 * window. LiveWindow starts SDL's video in its constructor and quits it in its destructor.
 * WindowGLContext is created on that window and ImGuiLayer on both, so they must be built after it
 * and destroyed before it. In a frame, drawPicture fills the default framebuffer, ImGuiLayer draws
 * between beginFrame and render, readBackBuffer may copy the result, and swap shows it. Failures
 * are thrown as tools::ToolError with SDL's reason.
 */
#include "tools/live/LiveWindow.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include "tools/common/ToolError.h"
#include "tools/live/FitViewport.h"

namespace orin::live {
namespace {

std::string sdlError() {
    // SDL_GetError may return null or an empty string when SDL recorded nothing; in both cases the
    // message gets the fixed text instead.
    const char* text = SDL_GetError();
    return text && *text ? text : "no reason given";
}

// "DISPLAY=:0" and/or "WAYLAND_DISPLAY=wayland-0", as set.
std::string displayNames() {
    std::string names;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (!value || !*value) continue;
        // Unset and empty variables are skipped, so with neither set the result is empty, and the
        // comma goes in only before a second entry.
        names += (names.empty() ? "" : ", ") + std::string(name) + "=" + value;
    }
    return names;
}

}  // namespace

void coverDisplay(SDL_Window* window, const SDL_Rect& bounds) {
    SDL_SetWindowBordered(window, SDL_FALSE);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    // Raising brings the covering window in front of the other windows on that display.
    SDL_RaiseWindow(window);
}

SDL_Rect displayBounds(int index) {
    const int count = SDL_GetNumVideoDisplays();
    SDL_Rect bounds{0, 0, 0, 0};
    // A negative or too large index is refused before SDL is asked, and SDL's own failure is
    // reported the same way. With no displays count is 0, and max keeps the message at "0 to 0"
    // rather than "0 to -1"; with two displays it reads "0 to 1".
    if (index < 0 || index >= count || SDL_GetDisplayBounds(index, &bounds) != 0)
        throw tools::ToolError("there is no display " + std::to_string(index) + ": displays are numbered 0 to " +
                               std::to_string(std::max(count, 1) - 1));
    return bounds;
}

void drawPicture(std::uint32_t source, std::uint32_t width, std::uint32_t height, int drawableWidth,
                 int drawableHeight, const ViewRect& place) {
    // Binding GL_FRAMEBUFFER to 0 sets both the draw and the read target to the window, so the
    // clear below covers the whole drawable, bars included, before the picture is placed.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, drawableWidth, drawableHeight);
    const GLfloat barGrey[4] = {0.06f, 0.06f, 0.07f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, barGrey);
    // An empty place (width 0 or less) leaves only the bar colour.
    if (place.width <= 0) return;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    // The blit scales the whole source, origin bottom left, into place; GL_LINEAR smooths the
    // scaling, which GL allows for colour-only blits.
    glBlitFramebuffer(0, 0, GLint(width), GLint(height), place.x, place.y, place.x + place.width,
                      place.y + place.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // The read target goes back to the window, so later reads such as readBackBuffer's
    // glReadPixels see the window and not the source.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

LiveWindow::LiveWindow(const std::string& title, std::uint32_t pictureWidth, std::uint32_t pictureHeight,
                       int panelWidth, bool fullscreen) {
    // Without a display SDL falls back to its offscreen driver and "opens"
    // a window nobody sees; a live tool says so instead. A driver chosen on
    // purpose (SDL_VIDEODRIVER) is left alone.
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // SDL_VIDEODRIVER counts as a display here, so an explicitly chosen driver can still open a
    // window.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER"))
        throw tools::ToolError("cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) throw tools::ToolError("cannot open a window: " + sdlError());
    // A display that is named but cannot be reached (an X server that is not
    // there, a forwarded display that went away) makes SDL fall back to the
    // same invisible drivers.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string driverName = driver ? driver : "";
    // The check runs after SDL_Init, since only then is the chosen driver known; SDL_Quit undoes
    // that init here because the destructor does not run for a constructor that throws.
    if (!set("SDL_VIDEODRIVER") && (driverName.empty() || driverName == "offscreen" || driverName == "dummy")) {
        SDL_Quit();
        throw tools::ToolError("cannot open a window: the display cannot be reached (" + displayNames() +
                              "); set SDL_VIDEODRIVER to choose a video driver on purpose");
    }
    SDL_Rect usable{0, 0, 0, 0};
    // When the usable area of display 0 is unknown, zero width and height go to initialWindowSize.
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{0, 0, 0, 0};
    int width = 0, height = 0;
    initialWindowSize(pictureWidth, pictureHeight, usable.w, usable.h, panelWidth, width, height);
    // These attributes are set before SDL_CreateWindow, since they choose the window's pixel
    // format and the context WindowGLContext asks for later; ImGuiLayer's "#version 410 core"
    // relies on the same 4.1 core profile.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // SDL_WINDOW_HIDDEN keeps the window off screen until show(); ALLOW_HIGHDPI is why
    // drawableSize can differ from size.
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window_) {
        const std::string reason = sdlError();
        SDL_Quit();
        throw tools::ToolError("cannot open a window: " + reason);
    }
    // Full screen is applied while the window is still hidden, so it first appears already
    // covering the display.
    if (fullscreen) setFullscreen(true);
}

LiveWindow::~LiveWindow() {
    SDL_DestroyWindow(window_);
    // Pairs with the constructor's SDL_Init; the owners of the GL context and of ImGui must be
    // gone by now.
    SDL_Quit();
}

void LiveWindow::show() { SDL_ShowWindow(window_); }

// SDL_GetWindowDisplayIndex returns a negative number on failure, which max turns into display 0.
int LiveWindow::display() const { return std::max(SDL_GetWindowDisplayIndex(window_), 0); }

void LiveWindow::setFullscreen(bool on) {
    // Returning on an unchanged state keeps a second request for full screen from overwriting
    // windowed_ with the display's bounds.
    if (on == fullscreen_) return;
    fullscreen_ = on;
    if (on) {
        // The windowed place and size are saved before covering, so leaving full screen can
        // restore them.
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_Rect bounds{0, 0, 0, 0};
        if (SDL_GetDisplayBounds(display(), &bounds) != 0) return;
        coverDisplay(window_, bounds);
    } else {
        SDL_SetWindowBordered(window_, SDL_TRUE);
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
}

void LiveWindow::size(int& width, int& height) const { SDL_GetWindowSize(window_, &width, &height); }

void LiveWindow::drawableSize(int& width, int& height) const { SDL_GL_GetDrawableSize(window_, &width, &height); }

media::Image LiveWindow::readBackBuffer() const {
    int width = 0, height = 0;
    drawableSize(width, height);
    // Negative sizes are clamped to 0; a zero-sized drawable gives an empty picture and no GL
    // read.
    media::Image picture(std::uint32_t(std::max(width, 0)), std::uint32_t(std::max(height, 0)), false);
    if (picture.empty()) return picture;
    // The default framebuffer is bound between frames; the pack alignment
    // is GL's default of 4, which RGBA rows always meet.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.pixels.data());
    // GL returns rows bottom first; flipping makes row 0 the top row.
    media::flipRows(picture.pixels, picture.rowBytes(), picture.height);
    // Every fourth byte, from index 3, is alpha; setting it to 255 makes the picture opaque
    // whatever the back buffer holds there, since no alpha size was requested.
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) picture.pixels[i] = 255;
    return picture;
}

void LiveWindow::swap() { SDL_GL_SwapWindow(window_); }

WindowGLContext::WindowGLContext(SDL_Window* window) : window_(window) {
    // SDL_GL_CreateContext also makes the new context current on this thread, which the swap
    // interval call below needs, as that call acts on the current context.
    context_ = SDL_GL_CreateContext(window);
    if (!context_) throw tools::ToolError("no OpenGL 4.1 core context for the window: " + sdlError());
    // Frames are shown as fast as the effect renders them, in step with the
    // display where the driver offers that.
    SDL_GL_SetSwapInterval(1);
}

WindowGLContext::~WindowGLContext() {
    // A context still current is released first, so the thread is not left with a deleted context
    // current.
    if (SDL_GL_GetCurrentContext() == context_) SDL_GL_MakeCurrent(window_, nullptr);
    SDL_GL_DeleteContext(context_);
}

void WindowGLContext::makeCurrent() {
    // Throws rather than going on, since after a failed switch GL calls would reach another
    // context or none.
    if (SDL_GL_MakeCurrent(window_, context_) != 0)
        throw tools::ToolError("cannot make the window's GL context current: " + sdlError());
}

void WindowGLContext::releaseCurrent() { SDL_GL_MakeCurrent(window_, nullptr); }

ImGuiLayer::ImGuiLayer(SDL_Window* window, SDL_GLContext context) {
    // IMGUI_CHECKVERSION checks that the headers match the linked ImGui library.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini left in the user's folder
    ImGui::StyleColorsDark();
    // Both back-ends need the ImGui context made above, and the shader version matches the 4.1
    // core context the window asked for. On failure the context is destroyed here, since the
    // destructor does not run.
    if (!ImGui_ImplSDL2_InitForOpenGL(window, context) || !ImGui_ImplOpenGL3_Init("#version 410 core")) {
        ImGui::DestroyContext();
        throw tools::ToolError("cannot start the parameter panel (Dear ImGui)");
    }
}

ImGuiLayer::~ImGuiLayer() {
    // Shutdown runs in reverse order of set-up: renderer back-end, platform back-end, then the
    // context.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

void ImGuiLayer::feed(const SDL_Event& event) { ImGui_ImplSDL2_ProcessEvent(&event); }

bool ImGuiLayer::wantsText() const { return ImGui::GetIO().WantTextInput; }

void ImGuiLayer::hideCursor(bool hidden) {
    ImGuiIO& io = ImGui::GetIO();
    if (hidden) {
        // NoMouseCursorChange stops the SDL back-end from setting the cursor again each frame,
        // which would undo SDL_ShowCursor.
        io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
        SDL_ShowCursor(SDL_DISABLE);
    } else if (io.ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange) {
        io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
        SDL_ShowCursor(SDL_ENABLE);
    }
}

void ImGuiLayer::beginFrame() {
    // The back-ends begin their frame before ImGui::NewFrame, which uses the display size and
    // input they set.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
}

void ImGuiLayer::render() {
    // Render ends the frame begun by beginFrame; all panels and overlays must be built in between.
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace orin::live
