// The stall table across the rollover window: dravik's loop is held (SIGSTOP, or a `$`
// command line left open) while the answer to the day's last poll arrives, and its wall
// clock (libfaketime, the monotonic clock real) passes 00:00:10 meanwhile.  The answer
// lands whole in the daily log, the sum record is that poll, and the next polls go into
// the fresh log: as many whole records as polls, each with its poll's counters.
#include <filesystem>

#include "faults/stall.h"
#include "testutil/zone.h"

using namespace stall;

namespace {

const std::int64_t evening = utc(2026, 1, 5, 23, 59, 57);
const std::int64_t after = utc(2026, 1, 6, 0, 0, 12); // the window opened during the hold
const char *const day = "05 12026.log";

const Hold holds[] = {
    {"Stopped", 3, false},
    {"CommandLineOpen", 2, true},
};

class StallAcrossTheWindow : public ::testing::TestWithParam<Hold> {};

} // namespace

TEST_P(StallAcrossTheWindow, DaysLastPollIsTheSumRecord) {
    NEED_STATION();
    NEED_FAKETIME();
    const Hold &hold = GetParam();
    Station rig;
    rig.clock.set(evening);
    start(rig, rig.clock.env());
    WallWatch seen(rig);
    holdduring(rig, 2, hold, [&] { rig.clock.set(after); });
    ASSERT_TRUE(waitfor([&] { return std::filesystem::exists(rig.file(day)); }, 30s)) << rig.tail();
    ASSERT_TRUE(rig.waitpolls(4, 60)) << rig.tail();
    ASSERT_TRUE(settle(rig, {rig.file(day), rig.file("varlout.dat")}))
        << "polls sent " << rig.polls() << ", whole records " << wholerecords(rig.file(day)).size()
        << " + " << wholerecords(rig.file("varlout.dat")).size();

    std::vector<PollRecord> daily = wholerecords(rig.file(day)),
                            fresh = wholerecords(rig.file("varlout.dat"));
    ASSERT_FALSE(daily.empty());
    for (const PollRecord &r : daily)
        EXPECT_LT(std::int64_t(r.time), after) << "a record of the new day in the daily log";
    for (const PollRecord &r : fresh)
        EXPECT_GE(std::int64_t(r.time), after) << "a record of the day before in the fresh log";
    std::vector<PollRecord> all = daily;
    all.insert(all.end(), fresh.begin(), fresh.end());
    // The wall clock was moved, so the second each poll was seen says nothing here.
    checkrecords(all, rig.polls(), {});

    std::vector<PollRecord> sum = wholerecords(rig.file("sumout.dat"));
    ASSERT_EQ(sum.size(), 1u) << rig.sum();
    EXPECT_EQ(sum[0].time, daily.back().time) << "the sum record is not the day's last poll";
    EXPECT_EQ(sum[0].rx, daily.back().rx);
    EXPECT_EQ(sum[0].tx, daily.back().tx);
    std::printf("stall across the window, %s: %zu polls, %zu whole records in %s, %zu in the "
                "fresh log, sum record of poll %zu\n",
                hold.name, rig.polls(), daily.size(), day, fresh.size(), daily.size());
}

INSTANTIATE_TEST_SUITE_P(Faults, StallAcrossTheWindow, ::testing::ValuesIn(holds),
                         [](const auto &info) { return std::string(info.param.name); });
