// The stall table: dravik's loop is held while an answer arrives (SIGSTOP for 1, 3 and 10
// times qtime, or a `$` command line left open longer than qtime) and the device's bytes
// pile up behind it.  No poll is lost, no record is split or cut by the next marker, and
// each record carries the counters the device sent for that poll.
#include "faults/stall.h"

using namespace stall;

namespace {

const Hold holds[] = {
    {"StoppedOnce", 1, false},
    {"StoppedThrice", 3, false},
    {"StoppedTenTimes", 10, false},
    {"CommandLineOpen", 2, true},
};

class StallTable : public ::testing::TestWithParam<Hold> {};

} // namespace

TEST_P(StallTable, NoPollLostNoRecordSplit) {
    NEED_STATION();
    const Hold &hold = GetParam();
    Station rig;
    start(rig);
    WallWatch seen(rig);
    // The hold begins with the second answer; two more polls follow it.
    holdduring(rig, 2, hold, [] {});
    ASSERT_TRUE(rig.waitpolls(4, 60)) << rig.tail();
    ASSERT_TRUE(settle(rig, {rig.file("varlout.dat")}))
        << "polls sent " << rig.polls() << ", whole records "
        << wholerecords(rig.file("varlout.dat")).size() << "\n"
        << rig.log();
    std::vector<PollRecord> recs = wholerecords(rig.file("varlout.dat"));
    checkrecords(recs, rig.polls(), seen.seen());
    std::printf("stall %s: %zu polls sent, %zu whole records\n", hold.name, rig.polls(),
                recs.size());
}

INSTANTIATE_TEST_SUITE_P(Faults, StallTable, ::testing::ValuesIn(holds),
                         [](const auto &info) { return std::string(info.param.name); });
