// Shared set-up of the tests that drive a built plugin module through its
// entry point with the headless host: a GL context, the module opened as a
// host opens it, helpers for inputs and targets.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/OrinHost.h"
#include "support/PluginTestSupport.h"

namespace orin::testing {

// Paths of the test modules built in this tree (the real plugin's and the
// pass-through's: support/PluginTestSupport.h).
inline std::string clockProbeModulePath() { return ORIN_CLOCKPROBE_MODULE; }
inline std::string wiringProbeModulePath() { return ORIN_WIRINGPROBE_MODULE; }

class PluginFixture : public ::testing::Test {
protected:
    void SetUp() override { gl = host::GLContext::create(); }
    void TearDown() override {
        if (pluginHost) {
            EXPECT_TRUE(pluginHost->issues().empty()) << joinedIssues();
        }
        pluginHost.reset();
        gl.reset();
    }

    host::PluginHost& open(const std::string& path) {
        pluginHost = host::PluginHost::open(path, gl.get());
        return *pluginHost;
    }

    std::string joinedIssues() const {
        std::string text;
        if (pluginHost)
            for (const std::string& line : pluginHost->issues()) text += line + "\n";
        return text;
    }

    std::unique_ptr<host::GLContext> gl;
    std::unique_ptr<host::PluginHost> pluginHost;
};

// Asserts a frame succeeded and left no state change or GL error behind.
inline void expectCleanFrame(const host::FrameResult& frame) {
    EXPECT_TRUE(frame.ok) << "PROCESS_OPENGL answered " << frame.returnCode;
    for (const std::string& issue : frame.issues) ADD_FAILURE() << issue;
}

}  // namespace orin::testing
