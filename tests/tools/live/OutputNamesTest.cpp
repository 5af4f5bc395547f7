// Names of the pictures and recordings orin-live saves: stamped with the
// local time, and never the name of an earlier save.
#include <gtest/gtest.h>

#include <set>

#include "tools/live/OutputNames.h"

namespace orin::live {
namespace {

std::tm at(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(OutputNames, StampedWithTheLocalTimeAndNumberedWithinASecond) {
    EXPECT_EQ(timestampedName(at(2026, 12, 14, 9, 5, 7), ".png"), "orin-live-20261214-090507.png");
    EXPECT_EQ(timestampedName(at(2027, 1, 2, 23, 59, 59), ".mkv"), "orin-live-20270102-235959.mkv");

    std::set<std::string> saved;
    const auto taken = [&](const std::string& name) { return saved.count(name) > 0; };
    const std::tm now = at(2026, 12, 14, 10, 0, 0);
    for (int i = 0; i < 3; ++i) saved.insert(freeTimestampedName(now, ".png", taken));
    EXPECT_EQ(saved, (std::set<std::string>{"orin-live-20261214-100000.png", "orin-live-20261214-100000-2.png",
                                            "orin-live-20261214-100000-3.png"}));
    EXPECT_EQ(freeTimestampedName(now, ".mkv", taken), "orin-live-20261214-100000.mkv");
}

}  // namespace
}  // namespace orin::live
