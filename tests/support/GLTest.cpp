#include "support/GLTest.h"

#include "host/HostError.h"

namespace orin::testing {
namespace {

std::string& processContextFailure() {
    static std::string text;
    return text;
}

// Kept for the life of the process: the programs of every test suite live in it.
std::unique_ptr<host::GLContext> createProcessContext() {
    try {
        return host::GLContext::create();
    } catch (const host::HostError& e) {
        processContextFailure() = e.what();
        return nullptr;
    }
}

}  // namespace

host::GLContext* GLTest::processContext() {
    static std::unique_ptr<host::GLContext> context = createProcessContext();
    return context.get();
}

const std::string& GLTest::processContextError() { return processContextFailure(); }

}  // namespace orin::testing
