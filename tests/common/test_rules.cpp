// The shared rules at their edges: the counter rule against the channel's capacity
// between two readings (a wrap counts at most what the channel carried, one byte more is
// a restart, the 32-bit edge), the capacity rule (a byte over, the truncated rate, no
// time, 64-bit products), the gap rule, and the day a sum record counts for around
// midnight and the rollover's window (00:00:10 to 00:00:19).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

#include "common/counter.h"
#include "common/rollday.h"

namespace {

using namespace std::chrono;

constexpr std::uint32_t top = 4294967295u;  // the highest counter value
constexpr std::uint32_t t0 = 915148800u;    // a reading; the next one 120 s later
constexpr std::int32_t bw = 64000;          // bit/s: 8000 bytes a second
constexpr std::uint32_t cap = 120u * 8000u; // what the channel carries in 120 s

TEST(CounterRule, AtTheEdgesOfWhatTheChannelCarries) {
    struct Row {
        const char *why;
        std::uint32_t prev, cur, tprev, tcur;
        std::int32_t bandwidth;
        std::uint32_t want;
    } rows[] = {
        {"a rise", 1000, 2000, t0, t0 + 120, bw, 1000},
        {"no change", 5, 5, t0, t0 + 120, bw, 0},
        {"a rise at capacity", 1000, 1000 + cap, t0, t0 + 120, bw, cap},
        {"a rise is never weighed", 1000, 1001 + cap, t0, t0 + 120, bw, cap + 1},
        {"a rise over the whole range", 0, top, t0, t0 + 120, bw, top},
        {"a wrap of one byte at 2^32", top, 0, t0, t0 + 120, bw, 1},
        {"a wrap from the top of capacity", top, cap - 1, t0, t0 + 120, bw, cap},
        {"a fall equal to the capacity", 500 - cap, 500, t0, t0 + 120, bw, cap},
        {"one byte over the capacity: a restart", 499 - cap, 500, t0, t0 + 120, bw, 500},
        {"a restart to 0", 700000, 0, t0, t0 + 120, bw, 0},
        {"a fall in twice the time is a wrap", 499 - cap, 500, t0, t0 + 240, bw, cap + 1},
        {"no time between: a restart", 10, 9, t0, t0, bw, 9},
        {"the clock stepped back: a restart", top, 0, t0 + 120, t0, bw, 0},
        {"no bandwidth: a restart", top, 0, t0, t0 + 120, 0, 0},
        {"under a byte a second: a restart", top, 0, t0, t0 + 120, 7, 0},
        {"a negative bandwidth: a restart", top, 0, t0, t0 + 120, -64000, 0},
        // 65535 bytes a second for 65537 s carry exactly 2^32 - 1 bytes: every fall fits.
        {"a capacity of 2^32 - 1", 1, 0, t0, t0 + 65537, 65535 * 8, top},
        {"a second less", 1, 0, t0, t0 + 65536, 65535 * 8, 0},
        {"a capacity beyond 2^32", 10, 5, t0, t0 + 17, 2147483647, top - 4},
    };
    for (const Row &r : rows)
        EXPECT_EQ(counterdelta(r.prev, r.cur, r.tprev, r.tcur, r.bandwidth), r.want) << r.why;
}

TEST(CapacityRule, MoreThanTheChannelCarriesInTheSecondsAndOneMore) {
    struct Row {
        const char *why;
        std::uint32_t bytes;
        std::int64_t seconds;
        std::int32_t bandwidth;
        bool over;
    } rows[] = {
        {"nothing moved", 0, 120, bw, false},
        {"at capacity: the seconds and one more", 121 * 8000, 120, bw, false},
        {"one byte more", 121 * 8000 + 1, 120, bw, true},
        {"a second's bytes more", 122 * 8000, 120, bw, true},
        {"a counter jump to the top", top, 2, bw, true},
        {"a rise over a long hole fits", 3601 * 8000, 3600, bw, false},
        {"the bandwidth's odd bits are dropped", 121 * 8000, 120, 64007, false},
        {"one byte over the truncated rate", 121 * 8000 + 1, 120, 64007, true},
        {"no seconds: one second's bytes", 8000, 0, bw, false},
        {"no seconds: more", 8001, 0, bw, true},
        {"the clock stepped back: no capacity", 1, -120, bw, true},
        {"the clock stepped back, nothing moved", 0, -120, bw, false},
        {"under a byte a second: nothing fits", 1, 120, 7, true},
        {"a negative bandwidth: nothing fits", 1, 120, -64000, true},
        {"no bandwidth, nothing moved", 0, 120, 0, false},
        // 2^28 - 1 bytes a second: 17 s carry more than 2^32 - 1, 15 s not.
        {"a fast channel carries the whole range", top, 16, 2147483647, false},
        {"a fast channel in fewer seconds", top, 14, 2147483647, true},
        {"seconds past 32 bits", top, std::int64_t(1) << 40, 8, false},
        {"the longest interval", top, INT64_MAX, 8, false},
    };
    for (const Row &r : rows)
        EXPECT_EQ(intervalover(r.bytes, r.seconds, r.bandwidth), r.over) << r.why;
}

TEST(GapRule, MoreThanTwoIntervalsOrNoTimeAtAll) {
    struct Row {
        std::int64_t seconds;
        std::int32_t qtime;
        bool gap;
    } rows[] = {
        {120, 120, false},
        {1, 120, false},
        {240, 120, false},
        {241, 120, true},
        {0, 120, true},
        {-1, 120, true},
        {86400, 120, true},
        // 2 x qtime past 32 bits: 4294967294 s is not a gap, a second more is
        {4294967294LL, 2147483647, false},
        {4294967295LL, 2147483647, true},
    };
    for (const Row &r : rows)
        EXPECT_EQ(intervalgap(r.seconds, r.qtime), r.gap) << r.seconds << " s, qtime " << r.qtime;
}

// The marker of a clock reading on a date (the program clock counts as UTC).
std::uint32_t markerat(year_month_day date, int h, int m, int s) {
    return std::uint32_t(sys_days{date}.time_since_epoch().count() * 86400 + h * 3600 + m * 60 + s);
}

std::int64_t dayof(year_month_day date) {
    return sys_days{date}.time_since_epoch().count();
}

TEST(SumRecordDay, TheRolloverWindowBelongsToTheDayBefore) {
    struct Row {
        year_month_day date;
        int h, m, s;
        year_month_day counts;
    } rows[] = {
        {1999y / January / 5, 0, 0, 0, 1999y / January / 4},  // midnight
        {1999y / January / 5, 0, 0, 9, 1999y / January / 4},  // before the window
        {1999y / January / 5, 0, 0, 10, 1999y / January / 4}, // the window opens
        {1999y / January / 5, 0, 0, 15, 1999y / January / 4}, // after the longest wait
        {1999y / January / 5, 0, 0, 19, 1999y / January / 4}, // the window's last second
        {1999y / January / 5, 0, 0, 20, 1999y / January / 5}, // the window is over
        {1999y / January / 5, 0, 1, 0, 1999y / January / 5},
        {1999y / January / 5, 12, 0, 0, 1999y / January / 5},
        {1999y / January / 5, 23, 59, 59, 1999y / January / 5}, // never the day after
        {1999y / January / 1, 0, 0, 12, 1998y / December / 31}, // into the year before
        {2000y / March / 1, 0, 0, 10, 2000y / February / 29},   // a leap day
        {1970y / January / 1, 0, 0, 0, 1969y / December / 31},  // marker 0
        {2106y / February / 7, 0, 0, 19, 2106y / February / 6},
        {2106y / February / 7, 6, 28, 15, 2106y / February / 7}, // marker 2^32 - 1
    };
    for (const Row &r : rows) {
        std::uint32_t marker = markerat(r.date, r.h, r.m, r.s);
        EXPECT_EQ(sumrecordday(marker), dayof(r.counts))
            << int(r.date.year()) << "-" << unsigned(r.date.month()) << "-"
            << unsigned(r.date.day()) << " " << r.h << ":" << r.m << ":" << r.s;
    }
    EXPECT_EQ(markerat(2106y / February / 7, 6, 28, 15), top);
}

} // namespace
