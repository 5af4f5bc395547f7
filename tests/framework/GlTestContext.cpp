#include "GlTestContext.h"

#include <memory>

#include "host/GLContext.h"
#include "host/HostError.h"

namespace orin::test {
namespace {

std::string g_error;

// Kept for the life of the process: the programs of every test suite live in it.
std::unique_ptr<host::GLContext> createContext() {
    try {
        return host::GLContext::create();
    } catch (const host::HostError& e) {
        g_error = e.what();
        return nullptr;
    }
}

}  // namespace

GlTestContext* GlTestContext::acquire() {
    static std::unique_ptr<host::GLContext> context = createContext();
    static GlTestContext instance;
    return context ? &instance : nullptr;
}

const std::string& GlTestContext::error() { return g_error; }

}  // namespace orin::test
