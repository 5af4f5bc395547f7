// For tests of the real plugin modules through the headless host. Every
// labelled test program has the test support (orin_test_support); add a
// dependency on the modules:
//
//   add_executable(plugin_tests MyTest.cpp)
//   target_link_libraries(plugin_tests PRIVATE orin_host GTest::gtest_main)
//   add_dependencies(plugin_tests Orin_Petalfall Orin_Passthrough)
//
//   class PetalfallTest : public orin::testing::PluginTest {};
//   TEST_F(PetalfallTest, Something) {
//       auto& inst = instantiate(320, 180);
//       inst.setParameterFromText("Palette", "Gold");
//       auto input = InputTexture::fromImage(makeDemoFrame(320, 180, 0.0, DemoKind::Alpha));
//       HostFramebuffer target(320, 180);
//       expectClean(inst.process(input, target));
//   }
//
// Module paths come from the build (compile definitions set when the targets
// exist); the environment variables ORIN_PETALFALL_MODULE and
// ORIN_PASSTHROUGH_MODULE override them. A test whose module is unknown is
// skipped, one whose module is known but missing fails.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "host/OrinHost.h"

#ifndef ORIN_PETALFALL_MODULE
#define ORIN_PETALFALL_MODULE ""
#endif
#ifndef ORIN_PASSTHROUGH_MODULE
#define ORIN_PASSTHROUGH_MODULE ""
#endif

namespace orin::testing {

inline std::string modulePathFor(const char* environmentVariable, const char* built) {
    const char* overridden = std::getenv(environmentVariable);
    return overridden && *overridden ? overridden : built;
}
inline std::string petalfallModulePath() { return modulePathFor("ORIN_PETALFALL_MODULE", ORIN_PETALFALL_MODULE); }
inline std::string passthroughModulePath() {
    return modulePathFor("ORIN_PASSTHROUGH_MODULE", ORIN_PASSTHROUGH_MODULE);
}

// A GL context and the module opened through PluginHost with state checks
// on every call. At the end: no state issues, no GL errors.
class PluginTest : public ::testing::Test {
protected:
    // Override to test another module.
    virtual std::string modulePath() const { return petalfallModulePath(); }

    void SetUp() override {
        const std::string path = modulePath();
        if (path.empty()) GTEST_SKIP() << "plugin module not built in this tree";
        gl = host::GLContext::create();
        host = host::PluginHost::open(path, gl.get(), host::StateCheck::EveryCall);
    }

    void TearDown() override {
        instance.reset();
        if (host) {
            EXPECT_THAT(host->issues(), ::testing::IsEmpty());
        }
        host.reset();
        if (gl) {
            EXPECT_TRUE(gl->debugLog().noErrorsSinceClear()) << ::testing::PrintToString(gl->debugLog().errorTexts());
        }
        gl.reset();
    }

    host::PluginInstance& instantiate(std::uint32_t width, std::uint32_t height) {
        instance = host->instantiate(width, height);
        return *instance;
    }

    // The frame ran and left GL as it found it.
    static void expectClean(const host::FrameResult& frame) {
        EXPECT_TRUE(frame.ok) << "PROCESS_OPENGL answered " << frame.returnCode;
        EXPECT_THAT(frame.issues, ::testing::IsEmpty());
    }

    std::unique_ptr<host::GLContext> gl;
    std::unique_ptr<host::PluginHost> host;
    std::unique_ptr<host::PluginInstance> instance;
};

}  // namespace orin::testing
