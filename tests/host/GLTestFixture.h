// A fresh headless GL context for each test; at the end the test must have
// left no GL error behind (tests that provoke errors clear the log).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "host/GLContext.h"

namespace orin::host::testing {

class GLTest : public ::testing::Test {
protected:
    void SetUp() override { gl = GLContext::create(); }
    void TearDown() override {
        if (gl) {
            EXPECT_TRUE(gl->debugLog().noErrorsSinceClear())
                << ::testing::PrintToString(gl->debugLog().errorTexts());
        }
    }

    std::unique_ptr<GLContext> gl;
};

}  // namespace orin::host::testing
