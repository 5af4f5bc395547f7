// Every kind of GL owner against the release check: destroyed without its
// release it is reported once, by name, and its destructor deletes nothing;
// released first, nothing is reported and its objects are gone; released
// with another context current, nothing is reported and neither context
// loses an object (its own keep theirs until the context goes).
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/FakePerfLogWorld.h"
#include "support/GLPixels.h"
#include "diagnostics/PerfLog.h"
#include "ffgl/MultiTargetFramebuffer.h"
#include "ffgl/ScreenQuad.h"
#include "ffgl/ShaderProgram.h"
#include "host/GLContext.h"
#include "host/GLObjectCounter.h"
#include "host/PluginModule.h"

namespace orin::testing {
namespace {

// Names probed by the object census: far more than these tests make.
constexpr GLuint kCensusNames = 256;

// One owner holding GL names in the context current when it was made.
class OwnerUnderCheck {
public:
    virtual ~OwnerUnderCheck() = default;
    virtual void release() = 0;
};

class TargetOwner final : public OwnerUnderCheck {
public:
    TargetOwner() { EXPECT_TRUE(target_.create(8, 4, GL_RGBA8)); }
    void release() override { target_.release(); }

private:
    ffgl::RenderTarget target_;
};

class QuadOwner final : public OwnerUnderCheck {
public:
    QuadOwner() { EXPECT_TRUE(quad_.create()); }
    void release() override { quad_.release(); }

private:
    ffgl::ScreenQuad quad_;
};

class ProgramOwner final : public OwnerUnderCheck {
public:
    ProgramOwner() { EXPECT_TRUE(program_.compile(kQuadVertexText, kFlatColourFragmentText, "owner check")); }
    void release() override { program_.release(); }

private:
    ffgl::ShaderProgram program_;
};

// The framebuffer is under check. The targets it draws into go with its
// release, and are released here when it was not.
class MultiTargetOwner final : public OwnerUnderCheck {
public:
    MultiTargetOwner() {
        EXPECT_TRUE(first_.create(8, 4, GL_RGBA8));
        EXPECT_TRUE(second_.create(8, 4, GL_RGBA8));
        EXPECT_TRUE(framebuffer_.create({&first_, &second_}));
    }
    ~MultiTargetOwner() override {
        first_.release();
        second_.release();
    }
    void release() override {
        framebuffer_.release();
        first_.release();
        second_.release();
    }

private:
    ffgl::RenderTarget first_, second_;
    ffgl::MultiTargetFramebuffer framebuffer_;
};

// Switched on by the variable, it makes its queries at the first frame.
class PerfLogOwner final : public OwnerUnderCheck {
public:
    PerfLogOwner() {
        world_.variable = true;
        log_.frameBegin();
        EXPECT_TRUE(log_.queriesGenerated());
    }
    void release() override { log_.releaseGL(); }

private:
    FakePerfLogWorld world_;
    PerfSwitchScan scan_;
    PerfLog log_{world_, scan_};
};

struct OwnerKind {
    const char* name;    // the class, as the report names it
    const char* label;   // what the report quotes as its name, or nullptr
    std::unique_ptr<OwnerUnderCheck> (*make)();
};

template <typename Owner>
std::unique_ptr<OwnerUnderCheck> makeOwner() {
    return std::make_unique<Owner>();
}

// Objects of every kind in the current context, so that a delete by a
// number from another context would hit one of them.
void makeBystanderObjects() {
    constexpr int kEach = 16;
    GLuint names[kEach] = {};
    glGenTextures(kEach, names);
    for (GLuint name : names) glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(kEach, names);
    for (GLuint name : names) glBindFramebuffer(GL_FRAMEBUFFER, name);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGenBuffers(kEach, names);
    for (GLuint name : names) glBindBuffer(GL_ARRAY_BUFFER, name);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenVertexArrays(kEach, names);
    for (GLuint name : names) glBindVertexArray(name);
    glBindVertexArray(0);
    glGenQueries(kEach, names);
    for (GLuint name : names) glQueryCounter(name, GL_TIMESTAMP);
    for (int i = 0; i < kEach; ++i) glCreateProgram();
}

class OwnerReleaseCheckTest : public GLTest, public ::testing::WithParamInterface<OwnerKind> {};

TEST_P(OwnerReleaseCheckTest, DestroyedWithoutReleaseIsReportedOnceByNameAndDeletesNothing) {
    if (!ffgl::kChecksGLRelease) GTEST_SKIP() << "built without ORIN_CHECK_GL_RELEASE";
    const OwnerKind& kind = GetParam();
    const auto before = host::GLObjectCensus::take(kCensusNames);
    std::vector<std::string> seen;
    {
        CollectedReleaseReports reports;
        GetParam().make().reset();
        seen = reports.seen();
    }
    ASSERT_EQ(seen.size(), 1u) << ::testing::PrintToString(seen);
    const std::string& line = seen.front();
    EXPECT_EQ(line.rfind(ffgl::kUnreleasedGLPrefix, 0), 0u) << line;
    EXPECT_NE(line.find(std::string(" ") + kind.name + " "), std::string::npos) << line;
    if (kind.label) {
        EXPECT_NE(line.find(std::string("\"") + kind.label + "\""), std::string::npos) << line;
    }
    EXPECT_FALSE(host::describeLeaks(before, host::GLObjectCensus::take(kCensusNames)).empty())
        << "the destructor deleted the owner's objects";
}

TEST_P(OwnerReleaseCheckTest, ReleasedFirstIsNotReportedAndLeavesNoObject) {
    const auto before = host::GLObjectCensus::take(kCensusNames);
    CollectedReleaseReports reports;
    {
        auto owner = GetParam().make();
        owner->release();
    }
    EXPECT_TRUE(reports.seen().empty()) << ::testing::PrintToString(reports.seen());
    const auto left = host::describeLeaks(before, host::GLObjectCensus::take(kCensusNames));
    EXPECT_TRUE(left.empty()) << ::testing::PrintToString(left);
}

TEST_P(OwnerReleaseCheckTest, ReleasedInAnotherContextIsNotReportedAndDeletesInNeither) {
    const auto before = host::GLObjectCensus::take(kCensusNames);
    CollectedReleaseReports reports;
    auto owner = GetParam().make();
    const auto made = host::GLObjectCensus::take(kCensusNames);
    ASSERT_FALSE(host::describeLeaks(before, made).empty()) << "the owner made no object";

    auto other = host::GLContext::create();  // current from here on
    makeBystanderObjects();
    const auto bystanders = host::GLObjectCensus::take(kCensusNames);
    owner->release();
    const auto gone = host::describeLeaks(host::GLObjectCensus::take(kCensusNames), bystanders);
    EXPECT_TRUE(gone.empty()) << "objects of the other context went: " << ::testing::PrintToString(gone);
    EXPECT_TRUE(other->debugLog().noErrorsSinceClear()) << ::testing::PrintToString(other->debugLog().errorTexts());
    other.reset();
    gl->makeCurrent();

    owner.reset();
    EXPECT_TRUE(reports.seen().empty()) << ::testing::PrintToString(reports.seen());
    const auto lost = host::describeLeaks(host::GLObjectCensus::take(kCensusNames), made);
    EXPECT_TRUE(lost.empty()) << "the owner's objects went, though their context was not current: "
                              << ::testing::PrintToString(lost);
}

// The test program's own hook (tests/support) makes a report fail the test
// that is running, whether it comes from code linked into the program or
// as a line that a module loaded by the host logged.
using ReleaseWatchTest = GLTest;

TEST_F(ReleaseWatchTest, AReportFailsTheRunningTest) {
    if (!ffgl::kChecksGLRelease) GTEST_SKIP() << "built without ORIN_CHECK_GL_RELEASE";
    EXPECT_NONFATAL_FAILURE(
        {
            ffgl::RenderTarget forgotten;
            EXPECT_TRUE(forgotten.create(2, 2, GL_RGBA8));
        },
        "unreleased GL objects: RenderTarget destroyed");
    host::PluginLog::setEcho(false);
    EXPECT_NONFATAL_FAILURE(host::PluginLog::receive("unreleased GL objects: ScreenQuad destroyed"),
                            "unreleased GL objects: ScreenQuad destroyed");
    host::PluginLog::receive("in the main program:");  // any other line passes
    host::PluginLog::clear();
    host::PluginLog::setEcho(true);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OwnerReleaseCheckTest,
                         ::testing::Values(OwnerKind{"RenderTarget", nullptr, &makeOwner<TargetOwner>},
                                           OwnerKind{"ScreenQuad", nullptr, &makeOwner<QuadOwner>},
                                           OwnerKind{"ShaderProgram", "owner check", &makeOwner<ProgramOwner>},
                                           OwnerKind{"MultiTargetFramebuffer", nullptr,
                                                     &makeOwner<MultiTargetOwner>},
                                           OwnerKind{"PerfLog", nullptr, &makeOwner<PerfLogOwner>}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orin::testing
