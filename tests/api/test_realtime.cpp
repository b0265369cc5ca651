// Markers back to real time: the program clock's summer edges and the host zone's own
// steps, in zones with and without summer time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "api/apifixture.h"
#include "api/realtime.h"
#include "common/progclock.h"
#include "testutil/zone.h"

namespace {

// The marker the terminal writes at real time t in the host zone.
std::uint32_t markerat(std::int64_t t) {
    std::time_t tt = std::time_t(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return std::uint32_t(progclockof(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                     tm.tm_min, tm.tm_sec));
}

// A terminal polling every minute through a day of edges: read back in order, every
// marker gives the real time it was written at, also through the hour that the program
// clock repeats in April and the hours that the zone repeats or skips, one by one and
// through the clock that keeps an hour's conversion.
TEST(RealTime, PollsInOrderReadBackToTheirTimes) {
    struct Case {
        const char *zone;
        int month, day; // a day with an edge of the program clock or of the zone
    };
    const Case cases[] = {
        {"UTC", 4, 5},   // program clock's summer begins
        {"UTC", 10, 25}, // and ends
        {"America/New_York", 3, 8},
        {"America/New_York", 4, 5},
        {"America/New_York", 10, 25},
        {"America/New_York", 11, 1},
        {"Europe/Berlin", 3, 29},
        {"Europe/Berlin", 4, 5},
        {"Europe/Berlin", 10, 25},
        {"Australia/Lord_Howe", 4, 5}, // a step of half an hour, the program clock's night
        {"Australia/Lord_Howe", 10, 4},
        {"Asia/Kolkata", 4, 5}, // an offset of whole hours and a half
        // Steps in the middle of an hour: 02:30 to 03:30 in March, 01:30 back to 00:30
        {"XST5XDT,M3.2.0/2:30,M11.1.0/1:30", 3, 8},
        {"XST5XDT,M3.2.0/2:30,M11.1.0/1:30", 11, 1},
    };
    for (const Case &c : cases) {
        Zone zone(c.zone);
        std::int64_t from = utc(2026, c.month, c.day, 0, 0) - 12 * 3600;
        std::int64_t after = noreal;
        RealClock clock;
        for (std::int64_t t = from; t < from + 36 * 3600; t += 60) {
            std::uint32_t m = markerat(t);
            ASSERT_EQ(realtimeof(m, after), t)
                << c.zone << " " << c.month << "/" << c.day << " real " << t << " marker " << m;
            ASSERT_EQ(clock.of(m, after), t)
                << c.zone << " " << c.month << "/" << c.day << " real " << t << " marker " << m;
            after = t;
        }
    }
}

TEST(RealTime, ReadingsOfSingleMarkers) {
    struct Case {
        const char *zone;
        std::int64_t marker;
        std::vector<std::int64_t> readings;
    };
    const Case cases[] = {
        // Winter: the wall time as it stands, through the zone's offset.
        {"UTC", utc(2026, 1, 15, 12, 0), {utc(2026, 1, 15, 12, 0)}},
        {"America/New_York", utc(2026, 1, 15, 12, 0), {utc(2026, 1, 15, 17, 0)}},
        {"Europe/Berlin", utc(2026, 1, 15, 12, 0), {utc(2026, 1, 15, 11, 0)}},
        // Summer: the marker runs an hour behind the wall clock.
        {"UTC", utc(2026, 7, 1, 11, 0), {utc(2026, 7, 1, 12, 0)}},
        {"America/New_York", utc(2026, 7, 1, 11, 0), {utc(2026, 7, 1, 16, 0)}},
        {"Europe/Berlin", utc(2026, 7, 1, 11, 0), {utc(2026, 7, 1, 10, 0)}},
        // First Sunday in April, 01:30: local 01:30 before the program clock's step and
        // local 02:30 after it.
        {"UTC", utc(2026, 4, 5, 1, 30), {utc(2026, 4, 5, 1, 30), utc(2026, 4, 5, 2, 30)}},
        {"America/New_York",
         utc(2026, 4, 5, 1, 30),
         {utc(2026, 4, 5, 5, 30), utc(2026, 4, 5, 6, 30)}},
        // Last Sunday in October, 01:30: the program clock jumps from 00:59:59 to 02:00.
        {"UTC", utc(2026, 10, 25, 1, 30), {}},
        // Berlin's own autumn step the same night: local 02:30 comes twice.
        {"Europe/Berlin",
         utc(2026, 10, 25, 2, 30),
         {utc(2026, 10, 25, 0, 30), utc(2026, 10, 25, 1, 30)}},
        // New York's autumn step: local 01:30 twice, both outside the program's summer.
        {"America/New_York",
         utc(2026, 11, 1, 1, 30),
         {utc(2026, 11, 1, 5, 30), utc(2026, 11, 1, 6, 30)}},
        // New York's spring step: local 02:30 on 8 March never happens.
        {"America/New_York", utc(2026, 3, 8, 2, 30), {}},
    };
    for (const Case &c : cases) {
        Zone zone(c.zone);
        EXPECT_EQ(realreadings(std::uint32_t(c.marker)), c.readings)
            << c.zone << " marker " << c.marker;
    }
}

TEST(RealTime, ChoosesAmongReadings) {
    Zone zone("America/New_York");
    const std::uint32_t m = std::uint32_t(utc(2026, 4, 5, 1, 30));
    const std::int64_t early = utc(2026, 4, 5, 5, 30), late = utc(2026, 4, 5, 6, 30);
    EXPECT_EQ(realtimeof(m), early);
    EXPECT_EQ(realtimeof(m, early - 60), early);
    EXPECT_EQ(realtimeof(m, early + 60), late);
    EXPECT_EQ(realtimeof(m, late + 600), late); // the clock stepped back: the nearest
    // Markers that no reading gives still come out between their neighbours.
    const std::uint32_t skipped = std::uint32_t(utc(2026, 10, 25, 1, 30));
    EXPECT_EQ(realtimeof(skipped), utc(2026, 10, 25, 5, 30)); // 01:30 local, EDT
    const std::uint32_t spring = std::uint32_t(utc(2026, 3, 8, 2, 30));
    EXPECT_EQ(realtimeof(spring), utc(2026, 3, 8, 7, 30)); // 02:30 EST, the offset before
}

} // namespace
