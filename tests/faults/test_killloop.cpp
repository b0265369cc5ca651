// kill -9 of the terminal again and again while it polls: each run appends to the
// statistics log the one before left, perhaps in the middle of a record.  A poll whose
// answer ended well before the kill (more than 2 s: the log reaches the disk once the
// device has been quiet for about a second) must be a row of the history, and no row may
// show a figure that the device never sent.  Each run must also get the line: devsim
// clears the exclusive mode that the killed terminal left on its slave.
#include <gtest/gtest.h>

#include <cstdio>

#include "harden/fixtures.h"
#include "report/scan.h"
#include "testutil/station.h"
#include "testutil/zone.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

struct Row {
    std::uint32_t time, rx, drx, tx, dtx;
};

// The history rows the report makes of a statistics log.
std::vector<Row> history(const TempDir &dir, std::string log) {
    std::string hist = dir.file("histout.dat");
    std::FILE *in = fmemopen(log.data(), log.size(), "rb");
    EXPECT_NE(in, nullptr);
    if (in == nullptr) return {};
    ScanParams p{false, "", 0, false, 64000, std::fopen(hist.c_str(), "wb")};
    std::uint32_t total = 0;
    ScanResult result = scanlog(in, p, total);
    EXPECT_NE(result, ScanResult::nohistory);
    std::fclose(in);
    if (p.hist != nullptr) std::fclose(p.hist);
    std::vector<Row> rows;
    for (const std::string &l : lines(slurp(hist))) {
        Row r{};
        if (std::sscanf(l.c_str(), "%u %u %u %u %u", &r.time, &r.rx, &r.drx, &r.tx, &r.dtx) == 5)
            rows.push_back(r);
    }
    EXPECT_EQ(rows.size(), result == ScanResult::rows ? total : 0u);
    return rows;
}

// devsim --step 1000,2000 from its defaults: poll k answers with these counters.
constexpr std::uint32_t rxof(std::size_t k) {
    return 1000000u + 1000u * std::uint32_t(k);
}
constexpr std::uint32_t txof(std::size_t k) {
    return 500000u + 2000u * std::uint32_t(k);
}

} // namespace

TEST(KillLoop, EveryPollAnsweredBeforeTheKillIsARow) {
    NEED_STATION();
    Station rig;
    rig.config(3);
    ASSERT_TRUE(rig.startdevice());
    // How long after a run's first poll the kill comes: into the answer, into the quiet
    // second before the log is flushed, and after it but before the next poll is due (a
    // record that only a flush per poll puts on the disk).
    const std::chrono::milliseconds pauses[] = {2700ms, 0ms,    300ms,  2800ms,
                                                600ms,  1100ms, 2700ms, 1600ms};
    std::vector<Clock::time_point> kills;
    for (std::size_t run = 0; run < std::size(pauses); ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        std::size_t before = rig.watch->count();
        rig.startterminal();
        ASSERT_TRUE(
            waitfor([&] { return rig.watch->count() > before || !rig.term->running(); }, 120s));
        ASSERT_TRUE(rig.term->running())
            << "the terminal ended with " << rig.term->status()
            << " (99: the line was refused, still exclusive after the killed run?)\n"
            << rig.tail();
        EXPECT_EQ(rig.exclusive(), 1) << "the terminal does not hold its line exclusively";
        std::this_thread::sleep_for(pauses[run]);
        kills.push_back(Clock::now());
        EXPECT_EQ(rig.term->kill(), 128 + SIGKILL);
        EXPECT_TRUE(waitfor([&] { return rig.exclusive() == 0; }, 30s))
            << "the killed terminal's exclusive mode is left on the line";
    }

    // Poll k (from 1) is safe when it reached the device more than 2.5 s before the kill
    // of its run: its answer, sent at once, ended more than 2 s before it.
    std::vector<Clock::time_point> at = rig.watch->times();
    std::vector<std::size_t> safe;
    std::vector<std::chrono::milliseconds> age(at.size() + 1); // from the poll to its kill
    std::size_t run = 0;
    for (std::size_t k = 1; k <= at.size(); ++k) {
        while (run < kills.size() && kills[run] < at[k - 1])
            ++run;
        ASSERT_LT(run, kills.size()) << "a poll after the last kill";
        age[k] = std::chrono::duration_cast<std::chrono::milliseconds>(kills[run] - at[k - 1]);
        if (age[k] > 2500ms) safe.push_back(k);
    }
    ASSERT_FALSE(safe.empty()) << "no poll long before a kill to judge";

    std::string log = rig.log();
    std::vector<Row> rows = history(rig.dir, log);
    std::printf("kill loop: %zu polls, %zu answered more than 2 s before a kill, %zu rows\n",
                at.size(), safe.size(), rows.size());
    // Every row is one poll's true figures, its deltas taken from the row before it (for
    // the first row, from the first whole record, the baseline).
    harden::LogRecords whole = harden::readrecords(log);
    EXPECT_FALSE(whole.rx.empty()) << "no whole record in " << log.size() << " bytes of log";
    const std::size_t baseline = whole.rx.empty() ? 0 : (whole.rx[0] - rxof(0)) / 1000u;
    std::size_t prev = baseline;
    std::uint32_t prevtime = 0;
    std::vector<std::size_t> inhistory;
    for (const Row &r : rows) {
        SCOPED_TRACE("row at " + std::to_string(r.time));
        ASSERT_EQ((r.rx - rxof(0)) % 1000u, 0u) << "not a counter the device sent";
        std::size_t k = (r.rx - rxof(0)) / 1000u;
        ASSERT_GT(k, prev) << "rows out of order or repeated";
        EXPECT_EQ(r.tx, txof(k)) << "counters of two polls in one row";
        EXPECT_EQ(r.drx, rxof(k) - rxof(prev));
        EXPECT_EQ(r.dtx, txof(k) - txof(prev));
        EXPECT_GT(r.time, prevtime);
        prev = k;
        prevtime = r.time;
        inhistory.push_back(k);
    }
    // What the kills kept, as a figure: the youngest poll that became a row or the
    // baseline, and the oldest that did not.
    long long youngestkept = -1, oldestlost = -1;
    for (std::size_t k = 1; k < age.size(); ++k) {
        bool kept =
            k == baseline || std::find(inhistory.begin(), inhistory.end(), k) != inhistory.end();
        long long ms = age[k].count();
        if (kept && (youngestkept < 0 || ms < youngestkept)) youngestkept = ms;
        if (!kept && ms > oldestlost) oldestlost = ms;
    }
    std::printf("kill loop: youngest poll kept %lld ms before its kill, oldest lost %lld ms\n",
                youngestkept, oldestlost);
    for (std::size_t k : safe) {
        if (k == baseline) continue;
        EXPECT_TRUE(std::find(inhistory.begin(), inhistory.end(), k) != inhistory.end())
            << "poll " << k << ", answered long before its run was killed, is no row";
    }
}

// The operator starts a command (a "$" line, not ended yet) just after a poll's answer,
// before the second of quiet after which the log is flushed: the loop waits for the
// operator's keys.  The answered record must still reach the disk before a kill.
TEST(KillLoop, RecordAnsweredBeforeAnOperatorCommandSurvivesTheKill) {
    NEED_STATION();
    Station rig;
    rig.config(1);
    ASSERT_TRUE(rig.startdevice());
    rig.startterminal({}, true);
    ASSERT_TRUE(rig.said("Carrier losses:")) << rig.tail();
    rig.term->send("$mo");
    // While the command holds the loop, the answered record reaches the disk ...
    EXPECT_TRUE(waitfor([&] { return harden::readrecords(rig.log()).complete >= 1; }, 60s))
        << "the answered record is not on the disk: " << rig.log().size() << " bytes";
    EXPECT_TRUE(rig.term->running()) << rig.tail();
    // ... and stays there through the kill.
    EXPECT_EQ(rig.term->kill(), 128 + SIGKILL);
    EXPECT_GE(harden::readrecords(rig.log()).complete, 1u);
}
