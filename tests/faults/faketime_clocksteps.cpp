// Steps of the wall clock while dravik polls, at real speed: the program clock's own
// summer-time rule steps it back an hour at 02:00 on the first Sunday in April and forward
// an hour at 02:00 on the last Sunday in October, and an operator (or a time service) may
// set the system clock by an hour either way.  The polls must keep their interval through
// each step: measured at the device on the test's own monotonic clock, never a pause of an
// hour, never an extra poll at once.
#include <gtest/gtest.h>

#include "harden/fixtures.h"
#include "testutil/station.h"
#include "testutil/zone.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

struct Step {
    const char *name;
    std::int64_t start; // the terminal's clock at its start (UTC, with TZ=UTC)
    int shift;          // seconds the clock is set by right after the second poll (0: none)
};

void PrintTo(const Step &s, std::ostream *os) {
    *os << s.name;
}

// qtime 3: each poll more than 3 s after the one before.
constexpr int qtime = 3;

const Step steps[] = {
    // Polls at about 3 s and 6 s after the start; the step comes between them, 1 s after
    // the poll that a terminal counting on whole seconds of the stepped clock makes.
    {"SummerTimeBegins", utc(2026, 4, 5, 1, 59, 55), 0},
    {"SummerTimeEnds", utc(2026, 10, 25, 1, 59, 55), 0},
    {"ClockSetBackAnHour", utc(2026, 1, 14, 12, 0, 0), -3600},
    {"ClockSetForwardAnHour", utc(2026, 1, 14, 12, 0, 0), 3600},
};

class ClockSteps : public ::testing::TestWithParam<Step> {};

} // namespace

TEST_P(ClockSteps, PollsKeepTheirInterval) {
    NEED_STATION();
    NEED_FAKETIME();
    const Step &s = GetParam();
    Station rig;
    rig.config(qtime);
    ASSERT_TRUE(rig.startdevice());
    rig.clock.set(s.start);
    rig.startterminal(rig.clock.env());
    ASSERT_TRUE(rig.watch->waitcount(2, 60s)) << rig.tail();
    if (s.shift != 0) rig.clock.shift(s.shift);
    // Six polls in all: four after the step.  A terminal that measures its interval on the
    // stepped clock stops for an hour: the failing case ends at the limit, with polls
    // missing.
    EXPECT_TRUE(rig.watch->waitcount(6, 120s)) << "polls stopped: " << rig.watch->count();
    std::vector<Clock::time_point> at = rig.watch->times();
    std::chrono::milliseconds shortest = 1h, longest = 0ms;
    for (std::size_t i = 1; i < at.size(); ++i) {
        auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(at[i] - at[i - 1]);
        shortest = std::min(shortest, gap);
        longest = std::max(longest, gap);
        SCOPED_TRACE("poll " + std::to_string(i + 1) + " came " + std::to_string(gap.count()) +
                     " ms after the one before");
        // More than qtime seconds on the terminal's monotonic clock (never an extra poll at
        // once); the test's watcher may see a poll late by a little.  A busy machine may
        // make a gap longer, so no gap is held to an upper bound.
        EXPECT_GE(gap, std::chrono::milliseconds(qtime * 1000 - 1000));
    }
    EXPECT_TRUE(rig.term->running()) << rig.tail();
    std::printf("%s: %zu polls, %lld to %lld ms apart\n", s.name, at.size(),
                (long long)shortest.count(), (long long)longest.count());
}

INSTANTIATE_TEST_SUITE_P(Faults, ClockSteps, ::testing::ValuesIn(steps),
                         [](const auto &info) { return std::string(info.param.name); });
