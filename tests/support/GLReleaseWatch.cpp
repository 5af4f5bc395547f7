// Linked into every test program: a GL owner destroyed without its release
// fails the test that was running. Reports come from the code linked into
// the program (ffgl's hook) and from the modules the headless host loads
// (their log lines). A report after the last test ends the program with
// status 1. Tests of the report itself install their own hook for a while.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ffgl/ReleaseCheck.h"
#include "host/PluginModule.h"

namespace {

std::atomic<bool> gTestsOver{false};

void failTheRunningTest(const char* line) {
    if (gTestsOver.load()) {
        std::fprintf(stderr, "%s (after the last test)\n", line);
        std::fflush(stderr);
        std::_Exit(1);
    }
    ADD_FAILURE() << line;
}

void watchPluginLine(const char* line) {
    if (std::strncmp(line, ffgl::kUnreleasedGLPrefix, std::strlen(ffgl::kUnreleasedGLPrefix)) == 0)
        failTheRunningTest(line);
}

class TestsOver : public ::testing::EmptyTestEventListener {
    void OnTestProgramEnd(const ::testing::UnitTest&) override { gTestsOver.store(true); }
};

const bool gInstalled = [] {
    ffgl::setUnreleasedGLHook(&failTheRunningTest);
    orin::host::PluginLog::setWatch(&watchPluginLine);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestsOver);
    return true;
}();

}  // namespace
