/*
 * Builds a WGL core context in the steps Windows requires: window class, hidden window, device
 * context, pixel format, a legacy context used only to find wglCreateContextAttribsARB, then the
 * requested context made current and GLEW loaded. Each handle goes into Handles as soon as it
 * exists, so any early return from create frees what was made through that struct's destructor.
 */
#include "WglContext.h"

#include <GL/glew.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace orin::winhost {
namespace {

// From WGL_ARB_create_context and WGL_ARB_create_context_profile.
constexpr int kWglContextMajorVersion = 0x2091;
constexpr int kWglContextMinorVersion = 0x2092;
constexpr int kWglContextProfileMask = 0x9126;
constexpr int kWglContextCoreProfileBit = 0x0001;
using CreateContextAttribsFunc = HGLRC(WINAPI*)(HDC, HGLRC, const int*);

// RegisterClassW refuses a name already registered, so only one WglContext can exist at a time.
constexpr wchar_t kWindowClass[] = L"OrinWglHostWindow";

}  // namespace

// Released in reverse order of creation by the destructor below.
struct WglContext::Handles {
    HINSTANCE instance = nullptr;
    bool classRegistered = false;
    HWND window = nullptr;
    HDC deviceContext = nullptr;
    HGLRC context = nullptr;

    // The context is made non-current before deletion, and the DC is released before its window
    // goes, which goes before its class.
    ~Handles() {
        if (context) {
            wglMakeCurrent(nullptr, nullptr);
            wglDeleteContext(context);
        }
        if (deviceContext) ReleaseDC(window, deviceContext);
        if (window) DestroyWindow(window);
        if (classRegistered) UnregisterClassW(kWindowClass, instance);
    }
};

WglContext::WglContext(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
WglContext::~WglContext() = default;

std::unique_ptr<WglContext> WglContext::create(int major, int minor, std::string* error) {
    // handles is still alive when this returns null, so its destructor then frees everything made
    // so far.
    auto fail = [error](const std::string& why) -> std::unique_ptr<WglContext> {
        if (error) *error = why + " (GetLastError " + std::to_string(GetLastError()) + ")";
        return nullptr;
    };
    auto handles = std::make_unique<Handles>();
    handles->instance = GetModuleHandleW(nullptr);

    WNDCLASSW windowClass = {};
    // CS_OWNDC gives the window a device context of its own, kept for the window's life.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = handles->instance;
    windowClass.lpszClassName = kWindowClass;
    if (!RegisterClassW(&windowClass)) return fail("RegisterClassW failed");
    handles->classRegistered = true;

    // Never shown: the host renders into its own framebuffers.
    handles->window = CreateWindowExW(0, kWindowClass, L"Orin WGL host", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64,
                                      nullptr, nullptr, handles->instance, nullptr);
    if (!handles->window) return fail("CreateWindowExW failed");
    handles->deviceContext = GetDC(handles->window);
    if (!handles->deviceContext) return fail("GetDC failed");

    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof(format);
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cAlphaBits = 8;
    format.cDepthBits = 24;
    format.iLayerType = PFD_MAIN_PLANE;
    // ChoosePixelFormat answers 0 when nothing matches; a window's pixel format can be set only
    // once.
    const int formatIndex = ChoosePixelFormat(handles->deviceContext, &format);
    if (formatIndex == 0 || !SetPixelFormat(handles->deviceContext, formatIndex, &format))
        return fail("no usable pixel format");

    // wglCreateContextAttribsARB can only be looked up with some context
    // current, so a legacy context comes first and is dropped afterwards.
    HGLRC legacy = wglCreateContext(handles->deviceContext);
    if (!legacy) return fail("wglCreateContext failed");
    wglMakeCurrent(handles->deviceContext, legacy);
    const auto createContextAttribs = reinterpret_cast<CreateContextAttribsFunc>(
        reinterpret_cast<void*>(wglGetProcAddress("wglCreateContextAttribsARB")));
    const int attributes[] = {kWglContextMajorVersion, major, kWglContextMinorVersion, minor,
                              kWglContextProfileMask, kWglContextCoreProfileBit, 0};
    // A null share context means the core context shares no objects with any other.
    HGLRC core = createContextAttribs ? createContextAttribs(handles->deviceContext, nullptr, attributes) : nullptr;
    // The legacy context is dropped before either failure is reported, so it is deleted on every
    // path.
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(legacy);
    if (!createContextAttribs) return fail("wglCreateContextAttribsARB is missing");
    if (!core) return fail("wglCreateContextAttribsARB refused a " + std::to_string(major) + "." +
                           std::to_string(minor) + " core context");
    handles->context = core;
    // Stored before being made current, so a failed wglMakeCurrent still deletes the core context.
    if (!wglMakeCurrent(handles->deviceContext, core)) return fail("wglMakeCurrent failed");

    glewExperimental = GL_TRUE;  // a core profile hides the extension string GLEW reads
    const GLenum glewStatus = glewInit();
    if (glewStatus != GLEW_OK)
        return fail("glewInit failed: " + std::string(reinterpret_cast<const char*>(glewGetErrorString(glewStatus))));
    // glewInit's extension probing can leave GL_INVALID_ENUM behind on core profiles.
    while (glGetError() != GL_NO_ERROR) {
    }
    // The private constructor rules out make_unique; ownership of every handle moves into the new
    // object.
    return std::unique_ptr<WglContext>(new WglContext(std::move(handles)));
}

}  // namespace orin::winhost
