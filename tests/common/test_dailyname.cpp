// The daily log's name: what the day rollover writes is what the JSON interface reads
// back, on every day of the years a device may run, variants included; other names and
// dates that do not exist are no daily logs.
#include <gtest/gtest.h>

#include <chrono>

#include "common/dailyname.h"

namespace {

using namespace std::chrono;

TEST(DailyName, WrittenAndReadBackOnEveryDay) {
    for (sys_days d = sys_days{1999y / January / 1}; d < sys_days{2107y / January / 1};
         d += days{1}) {
        year_month_day ymd{d};
        std::string name =
            dailylogname(int(unsigned(ymd.day())), int(unsigned(ymd.month())), int(ymd.year()));
        ASSERT_EQ(name.size(), 12u) << name;
        for (int n : {1, 2, 17}) {
            std::int64_t day = -1;
            std::string variant = lognamevariant(name, n);
            ASSERT_TRUE(dailylogday(variant, day)) << variant;
            ASSERT_EQ(day, d.time_since_epoch().count()) << variant;
            int number = 0;
            ASSERT_TRUE(dailylogday(variant, day, number)) << variant;
            ASSERT_EQ(number, n) << variant;
            ASSERT_EQ(dailylogvariant(variant), n) << variant;
        }
    }
}

TEST(DailyName, NamesAndWhatTheyAre) {
    struct Row {
        const char *name;
        bool daily;
        int y, m, d;
    } rows[] = {
        {"05 11999.log", true, 1999, 1, 5},     {"22122026.log", true, 2026, 12, 22},
        {"22122026-2.log", true, 2026, 12, 22}, {"01 12000.log", true, 2000, 1, 1},
        {"31 22026.log", false, 0, 0, 0},  // 31/02
        {"00 12026.log", false, 0, 0, 0},  // day 0
        {"01132026.log", false, 0, 0, 0},  // month 13
        {"2212202.log", false, 0, 0, 0},   // too short
        {"221220261.log", false, 0, 0, 0}, // a digit after the year
        {"22122026.dat", false, 0, 0, 0},       {"varlout.dat", false, 0, 0, 0},
        {"sumout.dat", false, 0, 0, 0},
    };
    for (const Row &r : rows) {
        std::int64_t got = -1;
        EXPECT_EQ(dailylogday(r.name, got), r.daily) << r.name;
        if (r.daily) {
            year_month_day ymd{year{r.y}, month(unsigned(r.m)), day(unsigned(r.d))};
            EXPECT_EQ(got, sys_days{ymd}.time_since_epoch().count()) << r.name;
        }
    }
}

// The variant number orders a day's logs (the ledger joins them in that order, the
// start-up takes the newest): only the names the rollover writes have one.
TEST(DailyName, VariantNumbers) {
    struct Row {
        const char *name;
        int variant; // 0: no variant number
    } rows[] = {
        {"22122026.log", 1},         {"22122026-2.log", 2},           {"22122026-10.log", 10},
        {"22122026-9999.log", 9999}, {"22122026-0.log", 0},           {"22122026-1.log", 0},
        {"22122026-02.log", 0},      {"22122026-x.log", 0},           {"22122026-.log", 0},
        {"22122026-2-3.log", 0},     {"22122026 copy.log", 0},        {"31 22026-2.log", 0},
        {"varlout.dat", 0},          {"22122026-99999999999.log", 0},
    };
    for (const Row &r : rows) {
        std::int64_t day = 0;
        int n = 0;
        EXPECT_EQ(dailylogday(r.name, day, n), r.variant != 0) << r.name;
        if (r.variant != 0) {
            EXPECT_EQ(n, r.variant) << r.name;
        }
        EXPECT_EQ(dailylogvariant(r.name), r.variant) << r.name;
    }
}

TEST(DailyName, VariantsKeepTheExtensionLast) {
    EXPECT_EQ(lognamevariant("22122026.log", 1), "22122026.log");
    EXPECT_EQ(lognamevariant("22122026.log", 2), "22122026-2.log");
    EXPECT_EQ(lognamevariant("name", 3), "name-3");
}

} // namespace
