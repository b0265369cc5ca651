/*
 * Checks the program's clock against fixed tables. One test turns calendar fields into a count of
 * seconds with progclockof and feeds that result to clockstring, so the text is tested on the
 * computed value. The other asks summertime directly whether a given hour lies in the summer span,
 * which shows whether a wrong count comes from the span or from the arithmetic.
 */
#include <gtest/gtest.h>

#include "common/plovlib.h"
#include "common/progclock.h"

namespace {

struct ClockCase {
    int y, mo, d, h, mi, s;
    // Seconds since 1970 with the fields read as UTC, less 3600 in summer: noon on 1 July 1999
    // gives 930830400 - 3600 = 930826800.
    std::int64_t value;
    // The summer hour is not added back, so a July noon reads 11:00:00. There is no newline at the
    // end.
    const char *clock; // clock string of the value
};

// 1999: first Sunday in April is the 4th, last Sunday in October the 31st.
// 2026: April 5th and October 25th.
const ClockCase cases[] = {
    {1999, 1, 1, 0, 0, 0, 915148800, "Fri Jan 01 00:00:00 1999"},
    {1999, 4, 4, 1, 30, 0, 923189400, "Sun Apr 04 01:30:00 1999"},
    {1999, 4, 4, 1, 59, 59, 923191199, "Sun Apr 04 01:59:59 1999"},
    {1999, 4, 4, 2, 0, 0, 923187600, "Sun Apr 04 01:00:00 1999"},  // summer starts
    {1999, 4, 4, 2, 30, 0, 923189400, "Sun Apr 04 01:30:00 1999"}, // same as 01:30
    {1999, 4, 3, 12, 0, 0, 923140800, "Sat Apr 03 12:00:00 1999"},
    {1999, 7, 1, 12, 0, 0, 930830400 - 3600, "Thu Jul 01 11:00:00 1999"},
    {1999, 10, 31, 1, 30, 0, 941333400 - 3600, "Sun Oct 31 00:30:00 1999"},
    {1999, 10, 31, 1, 59, 59, 941335199 - 3600, "Sun Oct 31 00:59:59 1999"},
    {1999, 10, 31, 2, 0, 0, 941335200, "Sun Oct 31 02:00:00 1999"}, // summer ends
    {1999, 10, 31, 2, 30, 0, 941337000, "Sun Oct 31 02:30:00 1999"},
    {1999, 10, 24, 12, 0, 0, 940766400 - 3600, "Sun Oct 24 11:00:00 1999"},
    {2026, 4, 5, 1, 59, 0, 1775354340, "Sun Apr 05 01:59:00 2026"},
    {2026, 4, 5, 2, 0, 0, 1775354400 - 3600, "Sun Apr 05 01:00:00 2026"},
    {2026, 10, 25, 1, 0, 0, 1792890000 - 3600, "Sun Oct 25 00:00:00 2026"},
    {2026, 10, 25, 2, 0, 0, 1792893600, "Sun Oct 25 02:00:00 2026"},
    {2026, 12, 31, 23, 59, 59, 1798761599, "Thu Dec 31 23:59:59 2026"},
    // Past 2038 and past 2106: the program keeps 64 bits.
    {2040, 1, 1, 0, 0, 0, 2208988800, "Sun Jan 01 00:00:00 2040"},
    {2107, 1, 1, 0, 0, 0, 4323283200, "Sat Jan 01 00:00:00 2107"},
};

// The count is not monotonic in spring: 02:00 on 4 April 1999 gives 923187600, less than 01:59:59
// before it. In autumn it jumps from 00:59:59 to 02:00:00.
TEST(ProgramClock, LocalTimeCountedAsUtcLessSummerHour) {
    for (const ClockCase &c : cases) {
        SCOPED_TRACE(c.clock);
        std::int64_t v = progclockof(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(v, c.value);
        EXPECT_STREQ(clockstring(v), c.clock);
    }
}

// Both changes fall at hour 2 as given: the first summer hour in April, the first winter hour in
// October. 22 October 2000 is a Sunday but not the last one, so it is still summer.
TEST(ProgramClock, SummerTimeSpan) {
    struct {
        int y, mo, d, h;
        bool summer;
    } rows[] = {
        {1999, 3, 31, 23, false}, {1999, 4, 1, 12, false},  {1999, 4, 4, 1, false},
        {1999, 4, 4, 2, true},    {1999, 4, 5, 0, true},    {1999, 10, 30, 23, true},
        {1999, 10, 31, 1, true},  {1999, 10, 31, 2, false}, {1999, 11, 1, 0, false},
        {2000, 4, 2, 2, true},    {2000, 4, 1, 23, false},  {2000, 10, 29, 1, true},
        {2000, 10, 29, 2, false}, {2000, 10, 22, 3, true},
    };
    for (const auto &r : rows) {
        // The rows share one assertion, so the trace gives the date and hour of the one that
        // failed, such as "2000-10-29 1".
        SCOPED_TRACE(std::to_string(r.y) + "-" + std::to_string(r.mo) + "-" + std::to_string(r.d) +
                     " " + std::to_string(r.h));
        EXPECT_EQ(summertime(r.y, r.mo, r.d, r.h), r.summer);
    }
}

} // namespace
