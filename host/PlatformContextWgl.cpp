// The Windows half of the host's GLContext: a WGL context on a hidden
// window, what a Windows VJ host gives a plugin. WGL hands out core-profile
// contexts only through wglCreateContextAttribsARB, which can be looked up
// only while some context is current, so a legacy context comes first.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "host/HostError.h"
#include "host/PlatformContext.h"

namespace orin::host {
namespace {

// From WGL_ARB_create_context and WGL_ARB_create_context_profile.
constexpr int kWglContextMajorVersion = 0x2091;
constexpr int kWglContextMinorVersion = 0x2092;
constexpr int kWglContextFlags = 0x2094;
constexpr int kWglContextDebugBit = 0x0001;
constexpr int kWglContextProfileMask = 0x9126;
constexpr int kWglContextCoreProfileBit = 0x0001;
constexpr int kWglContextCompatibilityProfileBit = 0x0002;
using CreateContextAttribsFunc = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

constexpr wchar_t kWindowClass[] = L"OrinWglHostWindow";

// GetLastError is read when this runs, so it must be called right after the failing Windows call.
std::string withLastError(const std::string& what) {
    return what + " failed (Windows error " + std::to_string(GetLastError()) + ")";
}

class WglContext final : public PlatformContext {
public:
    // A throwing constructor gets no destructor call, so release() tears down whatever was created
    // before rethrowing.
    explicit WglContext(const GLContextOptions& options) {
        try {
            createWindow();
            createContext(options);
        } catch (...) {
            release();
            throw;
        }
    }

    ~WglContext() override { release(); }

    void makeCurrent() override {
        if (!wglMakeCurrent(deviceContext_, context_)) throw HostError(withLastError("wglMakeCurrent"));
    }

    // Unbinds whatever context is current on this thread, not only this one.
    void releaseCurrent() override { wglMakeCurrent(nullptr, nullptr); }

private:
    void createWindow() {
        instance_ = GetModuleHandleW(nullptr);
        WNDCLASSW windowClass = {};
        // CS_OWNDC gives the window its own device context, so the DC taken below keeps its pixel
        // format for the window's whole life.
        windowClass.style = CS_OWNDC;
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = instance_;
        // Only this name is shared; every context in the process uses the same class.
        windowClass.lpszClassName = kWindowClass;
        // A second context in the process finds the class already there.
        if (RegisterClassW(&windowClass)) {
            // Only the context that registered the class unregisters it in release().
            classRegistered_ = true;
        } else if (GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            throw HostError(withLastError("RegisterClassW"));
        }
        // Never shown: the host draws into its own framebuffers.
        window_ = CreateWindowExW(0, kWindowClass, L"Orin WGL host", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                  nullptr, instance_, nullptr);
        if (!window_) throw HostError(withLastError("CreateWindowExW"));
        deviceContext_ = GetDC(window_);
        if (!deviceContext_) throw HostError(withLastError("GetDC"));

        // A DC needs a pixel format before wglCreateContext can make a context for it. Its buffers
        // are never drawn to, since drawing goes to the host's framebuffers.
        PIXELFORMATDESCRIPTOR format = {};
        format.nSize = sizeof(format);
        format.nVersion = 1;
        format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
        format.iPixelType = PFD_TYPE_RGBA;
        format.cColorBits = 32;
        format.cAlphaBits = 8;
        format.cDepthBits = 24;
        format.iLayerType = PFD_MAIN_PLANE;
        const int formatIndex = ChoosePixelFormat(deviceContext_, &format);
        if (formatIndex == 0 || !SetPixelFormat(deviceContext_, formatIndex, &format))
            throw HostError(withLastError("choosing a GL pixel format"));
    }

    void createContext(const GLContextOptions& options) {
        // This legacy context exists only so that wglGetProcAddress can find
        // wglCreateContextAttribsARB.
        HGLRC legacy = wglCreateContext(deviceContext_);
        if (!legacy) throw HostError(withLastError("wglCreateContext"));
        wglMakeCurrent(deviceContext_, legacy);
        const auto createContextAttribs = reinterpret_cast<CreateContextAttribsFunc>(
            reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
        const int attributes[] = {
            kWglContextMajorVersion, options.major,
            kWglContextMinorVersion, options.minor,
            kWglContextProfileMask,
            options.coreProfile ? kWglContextCoreProfileBit : kWglContextCompatibilityProfileBit,
            kWglContextFlags, options.debug ? kWglContextDebugBit : 0,
            0};
        // Null share context: the new context shares no objects with another.
        context_ = createContextAttribs ? createContextAttribs(deviceContext_, nullptr, attributes) : nullptr;
        // Saved before the cleanup calls below can overwrite the thread's last error.
        const DWORD createError = GetLastError();
        // The legacy context is unbound and deleted on success and failure alike, so the new
        // context starts out not current, as createPlatformContext promises.
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(legacy);
        if (!createContextAttribs) throw HostError("WGL has no wglCreateContextAttribsARB");
        if (!context_) {
            throw HostError("wglCreateContextAttribsARB(OpenGL " + std::to_string(options.major) + "." +
                            std::to_string(options.minor) + ") failed (Windows error " +
                            std::to_string(createError) + ")");
        }
    }

    void release() {
        if (context_) {
            // A context current on this thread is unbound before deletion.
            if (wglGetCurrentContext() == context_) releaseCurrent();
            wglDeleteContext(context_);
            context_ = nullptr;
        }
        // Torn down in reverse order of creation: context, DC, window, class; each handle is
        // nulled so a second release() does nothing.
        if (deviceContext_) ReleaseDC(window_, deviceContext_);
        deviceContext_ = nullptr;
        if (window_) DestroyWindow(window_);
        window_ = nullptr;
        if (classRegistered_) UnregisterClassW(kWindowClass, instance_);
        classRegistered_ = false;
    }

    HINSTANCE instance_ = nullptr;
    bool classRegistered_ = false;
    HWND window_ = nullptr;
    HDC deviceContext_ = nullptr;
    HGLRC context_ = nullptr;
};

}  // namespace

// Each call builds a new hidden window and context; only the first in the process registers the
// window class.
std::unique_ptr<PlatformContext> createPlatformContext(const GLContextOptions& options) {
    return std::make_unique<WglContext>(options);
}

}  // namespace orin::host
