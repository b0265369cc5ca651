// The time before each line: ISO 8601 local time with milliseconds and the offset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>
#include <string>

#include "terminal/stamp.h"

namespace {

// std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and 11. The
// fields not set here stay zero; the offset is handed to isotime separately.
std::tm at(int year, int month, int day, int hour, int min, int sec) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

TEST(Stamp, Format) {
    struct {
        std::tm t;
        int ms;
        // Seconds east of UTC: -12600 is 3 h 30 min west, written -03:30.
        long gmtoff;
        const char *text;
    } rows[] = {
        {at(2026, 12, 25, 22, 37, 9), 123, 3600, "2026-12-25T22:37:09.123+01:00"},
        {at(1999, 1, 1, 0, 0, 0), 0, 0, "1999-01-01T00:00:00.000+00:00"},
        {at(2027, 3, 4, 5, 6, 7), 7, -12600, "2027-03-04T05:06:07.007-03:30"},
        {at(2026, 7, 1, 23, 59, 59), 999, 20700, "2026-07-01T23:59:59.999+05:45"},
        {at(2026, 7, 1, 12, 0, 60), 5, -36000, "2026-07-01T12:00:60.005-10:00"}, // leap second
        {at(10000, 1, 1, 0, 0, 0), 0, 50400, "10000-01-01T00:00:00.000+14:00"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(isotime(r.t, r.ms, r.gmtoff), r.text);
}

// The stamp of now is the local time of the machine's zone, with that zone's offset.
TEST(Stamp, NowIsLocalTimeWithTheZonesOffset) {
    const char *old = std::getenv("TZ");
    // Copied because setenv may invalidate the string getenv returned; afterwards old only tells
    // whether TZ was set.
    std::string saved = old ? old : "";
    // POSIX zone strings count hours west as positive, so -5:45 here means +05:45 in the stamp.
    for (const char *zone : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "<+0545>-5:45", "<-0330>3:30"}) {
        SCOPED_TRACE(zone);
        setenv("TZ", zone, 1);
        // localtime_r need not reread TZ by itself.
        tzset();
        std::time_t before = std::time(nullptr);
        std::string s = nowstamp();
        std::time_t after = std::time(nullptr);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(
            s, m, std::regex(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)\.\d{3}([+-]\d\d):(\d\d))")))
            << s;
        std::tm lt{};
        localtime_r(&before, &lt);
        long off = lt.tm_gmtoff;
        char want[32];
        // Sign and size are handled apart: -12600 gives "-" and 12600 / 3600 = 3, hence "-03"; the
        // remaining 1800 seconds are the 30 minutes checked below.
        std::snprintf(want, sizeof want, "%c%02ld", off < 0 ? '-' : '+', std::labs(off) / 3600);
        EXPECT_EQ(m[2].str(), want);
        EXPECT_EQ(std::stol(m[3].str()), std::labs(off) % 3600 / 60);
        // The wall-clock part is one of the seconds between the two readings.
        bool found = false;
        // The clock may tick between the readings, so a match with any second from before to after
        // counts.
        for (std::time_t t = before; t <= after && !found; ++t) {
            localtime_r(&t, &lt);
            char buf[32];
            std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &lt);
            found = m[1].str() == buf;
        }
        EXPECT_TRUE(found) << s;
    }
    // An unset TZ is removed again, not left as an empty string.
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
}

} // namespace
