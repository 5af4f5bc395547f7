// The GL fixture of the tests: a fresh headless context for each test; at
// the end the test must have left no GL error behind (tests that provoke
// errors clear the log). Suites whose shader programs are built once and
// outlive a test draw in the process-wide context instead
// (GLTest::processContext()). Read-back and fill helpers: GLPixels.h.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/GLContext.h"

namespace orin::testing {

class GLTest : public ::testing::Test {
public:
    // One context for the whole test process, made on first use (and
    // current from then on); nullptr when none could be made, and
    // processContextError() says why. For programs whose tests make no
    // fresh contexts.
    static host::GLContext* processContext();
    static const std::string& processContextError();

protected:
    void SetUp() override { gl = host::GLContext::create(); }
    void TearDown() override {
        if (gl) {
            EXPECT_TRUE(gl->debugLog().noErrorsSinceClear())
                << ::testing::PrintToString(gl->debugLog().errorTexts());
        }
    }

    std::unique_ptr<host::GLContext> gl;
};

}  // namespace orin::testing
