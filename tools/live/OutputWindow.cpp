/*
 * Shows a finished framebuffer on a borderless window that covers a chosen display, fitted with
 * its aspect kept. It borrows the caller's single GL context for the draw and always hands it back
 * to the main window afterwards.
 */
#include "tools/live/OutputWindow.h"

#include <string>

#include "tools/common/ToolError.h"
#include "tools/live/FitViewport.h"
#include "tools/live/LiveWindow.h"

namespace orin::live {
namespace {

// Both context switches in present go through here, so a failed switch stops with a ToolError
// instead of drawing into whichever window was current.
void makeCurrent(SDL_Window* window, SDL_GLContext context) {
    if (SDL_GL_MakeCurrent(window, context) != 0)
        throw tools::ToolError(std::string("cannot draw into the output window: ") + SDL_GetError());
}

}  // namespace

OutputWindow::OutputWindow(const char* title, int display) : display_(display) {
    const SDL_Rect bounds = displayBounds(display);
    window_ = SDL_CreateWindow(title, bounds.x, bounds.y, bounds.w, bounds.h,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) throw tools::ToolError(std::string("cannot open the output window: ") + SDL_GetError());
    coverDisplay(window_, bounds);
}

OutputWindow::~OutputWindow() { SDL_DestroyWindow(window_); }

void OutputWindow::present(SDL_GLContext context, SDL_Window* main, std::uint32_t source, std::uint32_t width,
                           std::uint32_t height) {
    makeCurrent(window_, context);
    // The swap interval is set once, on the first present, while this window is current.
    if (!paced_) {
        // Swaps of this window wait for its display (where the driver can).
        SDL_GL_SetSwapInterval(1);
        paced_ = true;
    }
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window_, &drawableWidth, &drawableHeight);
    drawPicture(source, width, height, drawableWidth, drawableHeight,
                fitWithAspect(width, height, drawableWidth, drawableHeight));
    SDL_GL_SwapWindow(window_);
    // The caller's later GL work expects the main window current again, so the context is switched
    // back after every swap.
    makeCurrent(main, context);
}

}  // namespace orin::live
