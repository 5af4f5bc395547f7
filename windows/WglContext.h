// An OpenGL core-profile context made current on this thread through WGL,
// on a hidden window: what a Windows VJ host gives a plugin.
#pragma once

#include <memory>
#include <string>

namespace orin::winhost {

class WglContext {
public:
    // Creates a core-profile context of at least `major`.`minor` and makes it
    // current, with GLEW's entry points loaded. Null with `error` set when
    // any step fails.
    static std::unique_ptr<WglContext> create(int major, int minor, std::string* error);
    ~WglContext();
    WglContext(const WglContext&) = delete;
    WglContext& operator=(const WglContext&) = delete;

private:
    struct Handles;
    explicit WglContext(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> handles_;
};

}  // namespace orin::winhost
