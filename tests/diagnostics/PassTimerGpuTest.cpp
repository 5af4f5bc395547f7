// The pass timer on its own: it prints one line of eight bracket averages
// every 30 frames, none before, and when off it does nothing, not even make
// its queries. When its query names die under it in the context it keeps
// using (a host that destroys its only context and gets the same handle
// back), it makes new ones instead of timing with dead names.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "support/GLTest.h"
#include "diagnostics/PassTimer.h"
#include "host/GLObjectCounter.h"

namespace orin::testing {
namespace {

std::vector<std::string> linesOf(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::vector<std::string> lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, file)) lines.emplace_back(buffer);
    return lines;
}

class PassTimerGpuTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        out = std::tmpfile();
        ASSERT_NE(out, nullptr);
    }
    void TearDown() override {
        std::fclose(out);
        GLTest::TearDown();
    }
    // One frame through every bracket in order.
    static void frame(PassTimer& timer) {
        for (int bracket = 0; bracket < kBracketCount; ++bracket) timer.begin(bracket);
        timer.endFrame();
    }
    std::FILE* out = nullptr;
};

TEST_F(PassTimerGpuTest, OneLineOfEightAveragesEvery30Frames) {
    PassTimer timer(true, out);
    const std::regex format(
        R"(passes ms: stab (\d+\.\d{3}) fields (\d+\.\d{3}) hist (\d+\.\d{3}) pre (\d+\.\d{3}) state (\d+\.\d{3}) main (\d+\.\d{3}) blit (\d+\.\d{3}) debris (\d+\.\d{3})\n)");
    for (int i = 0; i < 29; ++i) frame(timer);
    EXPECT_TRUE(linesOf(out).empty()) << "nothing before the 30th frame";
    frame(timer);
    ASSERT_EQ(linesOf(out).size(), 1u);
    for (int i = 0; i < 30; ++i) frame(timer);
    const std::vector<std::string> lines = linesOf(out);
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, format)) << line;
}

TEST_F(PassTimerGpuTest, OffItDoesNothing) {
    PassTimer timer(false, out);
    GLuint before = 0;
    glGenQueries(1, &before);
    for (int i = 0; i < 60; ++i) frame(timer);
    GLuint after = 0;
    glGenQueries(1, &after);
    EXPECT_EQ(after, before + 1) << "no query was made in between";
    EXPECT_TRUE(linesOf(out).empty());
    glDeleteQueries(1, &before);
    glDeleteQueries(1, &after);
}

TEST_F(PassTimerGpuTest, KeepsOneSetOfQueriesPerContextWhenTheHostAlternates) {
    PassTimer timer(true, out);
    const auto before = host::GLObjectCensus::take();
    auto other = host::GLContext::create();  // current from here on
    const auto otherBefore = host::GLObjectCensus::take();
    for (int i = 0; i < 20; ++i) {
        gl->makeCurrent();
        frame(timer);
        other->makeCurrent();
        frame(timer);
    }
    EXPECT_EQ(host::GLObjectCensus::take().count(host::GLObjectKind::Query),
              otherBefore.count(host::GLObjectKind::Query) + kBracketCount);
    EXPECT_TRUE(other->debugLog().noErrorsSinceClear()) << ::testing::PrintToString(other->debugLog().errorTexts());

    // A context destroyed and made again may come back at the same address;
    // the timer notices its names are gone there and makes new ones.
    other.reset();
    other = host::GLContext::create();
    for (int i = 0; i < 3; ++i) frame(timer);
    EXPECT_EQ(host::GLObjectCensus::take().count(host::GLObjectKind::Query), std::size_t{kBracketCount});
    EXPECT_TRUE(other->debugLog().noErrorsSinceClear()) << ::testing::PrintToString(other->debugLog().errorTexts());
    other.reset();

    gl->makeCurrent();
    EXPECT_EQ(host::GLObjectCensus::take().count(host::GLObjectKind::Query),
              before.count(host::GLObjectKind::Query) + kBracketCount);
    EXPECT_EQ(linesOf(out).size(), 1u) << "the 43 frames of both contexts add into one set of sums";
}

TEST_F(PassTimerGpuTest, MakesItsQueriesAgainWhenTheirNamesDieInTheSameContext) {
    PassTimer timer(true, out);
    frame(timer);
    // This context's only queries are the timer's: delete them behind its
    // back, as a context made again at the same handle has none of them.
    const std::vector<GLuint> names = host::GLObjectCensus::take().names[std::size_t(host::GLObjectKind::Query)];
    ASSERT_EQ(names.size(), std::size_t{kBracketCount});
    glDeleteQueries(GLsizei(names.size()), names.data());

    for (int i = 0; i < 30; ++i) frame(timer);
    EXPECT_TRUE(gl->debugLog().noErrorsSinceClear()) << ::testing::PrintToString(gl->debugLog().errorTexts());
    EXPECT_EQ(host::GLObjectCensus::take().count(host::GLObjectKind::Query), std::size_t{kBracketCount})
        << "one new set, not one per frame";
    const std::vector<std::string> lines = linesOf(out);
    ASSERT_EQ(lines.size(), 1u);
    const std::regex format(
        R"(passes ms: stab (\S+) fields (\S+) hist (\S+) pre (\S+) state (\S+) main (\S+) blit (\S+) debris (\S+)\n)");
    std::smatch values;
    ASSERT_TRUE(std::regex_match(lines[0], values, format)) << lines[0];
    for (std::size_t k = 1; k < values.size(); ++k) {
        const double ms = std::strtod(values[k].str().c_str(), nullptr);
        EXPECT_TRUE(std::isfinite(ms) && ms >= 0.0) << "bracket " << k - 1 << ": " << lines[0];
    }
}

}  // namespace
}  // namespace orin::testing
