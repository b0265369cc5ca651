// The day rollover under faults, on an accelerated clock (libfaketime): the daily name
// already exists, the statistics log cannot be opened again, and a whole week of polls
// after which the daily logs and the statistics log hold a record for every poll the
// device answered.
#include <gtest/gtest.h>

#include "harden/fixtures.h"
#include "harden/harness.h"
#include "testutil/station.h"

using namespace harden;

namespace {

std::vector<std::string> dailylogs(const std::string &dir) {
    std::vector<std::string> out;
    for (auto &e : std::filesystem::directory_iterator(dir)) {
        std::string n = e.path().filename();
        if (n.size() == 12 && n.compare(8, 4, ".log") == 0) out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

// The daily name of the log begun on 5 January 2026 already exists at the rollover: it
// is not overwritten, the log goes to the first free variant of the name, the console
// names both, the sum record comes from the variant, and no record is lost.
TEST(TerminalRollover, DailyNameAlreadyExists) {
    NEED_STATION();
    NEED_FAKETIME();
    Station st;
    st.config(2);
    std::string old = "an older log of that name\r\n";
    std::ofstream(st.file("05 12026.log"), std::ios::binary) << old;
    ASSERT_TRUE(st.startdevice({"--step", "1000,2000"}));
    st.startoperator(fakingtime("@2026-01-05 23:59:50 x10"));
    st.term->send("\r$stat on\r");
    ASSERT_TRUE(st.waitout("\nlog file was save as " + st.file("05 12026-2.log") + ", as " +
                           st.file("05 12026.log") + " is taken. Open new log file.\n"));
    std::size_t atrollover = st.polls();
    ASSERT_TRUE(st.waitpolls(atrollover + 3));
    st.term->send("\x1b");
    EXPECT_EQ(st.term->wait(), 0);
    st.stopdevice();
    EXPECT_EQ(slurp(st.file("05 12026.log")), old);
    EXPECT_FALSE(std::filesystem::exists(st.file("06 12026.log")));
    std::string day = slurp(st.file("05 12026-2.log"));
    LogRecords d = readrecords(day), a = readrecords(slurp(st.file("varlout.dat")));
    LogRecords sum = readrecords(slurp(st.file("sumout.dat")));
    ASSERT_FALSE(d.times.empty());
    ASSERT_EQ(sum.times.size(), 1u);
    EXPECT_EQ(sum.times[0], d.times.back()); // the day's last poll, not the older file's
    EXPECT_EQ(d.markers + a.markers, st.polls());
    EXPECT_EQ(d.complete, d.markers); // the rollover cut no record
}

// At the rollover the statistics log cannot be created again (the disk has no inode
// left).  The console says so, the terminal keeps working, the day's records are whole in
// the daily log, the sum file got the last of them, and nothing is written elsewhere.
TEST(TerminalRollover, StatisticsLogCannotBeReopened) {
    NEED_STATION();
    NEED_FAKETIME();
    TempDir mnt;
    SmallDisk smalldisk(mnt.path(), "size=4m,nr_inodes=16");
    if (!smalldisk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << smalldisk.error();
    Station st(mnt.path());
    st.config(2);
    std::ofstream(st.file("sumout.dat"));
    std::ofstream(st.file("varlout.dat"));
    for (int i = 0;; ++i) {
        std::string f = st.file("filler" + std::to_string(i));
        int fd = open(f.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) break;
        close(fd);
    }
    ASSERT_TRUE(st.startdevice({"--step", "1000,2000"}));
    st.startoperator(fakingtime("@2026-01-05 23:59:50 x10"));
    st.term->send("\r$stat on\r");
    ASSERT_TRUE(st.waitout("log file was save as"));
    ASSERT_TRUE(st.waitout("Cannot open the statistics log")) << st.term->out();
    std::size_t atrollover = st.polls();
    ASSERT_TRUE(st.waitpolls(atrollover + 2)); // still polling
    st.term->send("$mode ?\r");
    EXPECT_TRUE(st.waitout("stat mode is on."));
    st.term->send("\x1b");
    EXPECT_EQ(st.term->wait(), 0);
    st.stopdevice();

    std::string daily = slurp(st.file("05 12026.log"));
    LogRecords r = readrecords(daily);
    EXPECT_GE(r.complete, 3u);
    EXPECT_TRUE(r.markers == r.complete || (r.lastcut && r.markers == r.complete + 1));
    std::string sum = slurp(st.file("sumout.dat"));
    ASSERT_FALSE(r.times.empty());
    std::size_t last = daily.rfind("[Save] bcc> time=");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(sum, daily.substr(last) + "\r\n");
    EXPECT_FALSE(std::filesystem::exists(st.file("varlout.dat")));
    for (auto &e : std::filesystem::directory_iterator(st.dir.path())) {
        std::string n = e.path().filename();
        EXPECT_TRUE(n == "dravik.cfg" || n == "tty" || n == "transcript") << "written: " << n;
    }
}

// A week of polls on a clock 10000 times as fast: one poll an hour, a rollover every
// night it catches.  Afterwards the daily logs and the statistics log together hold a
// whole record for every poll the device answered, no daily log was overwritten, and the
// sum file holds one record per daily log.
TEST(TerminalRollover, WeekOfPollsAddsUp) {
    NEED_STATION();
    NEED_FAKETIME();
    Station st;
    st.config(3600);
    ASSERT_TRUE(st.startdevice({"--step", "1000,2000"}));
    // Polls fall at half past the hour, far from the rollover window after midnight.
    st.startoperator(fakingtime("@2026-01-05 12:30:00 x10000"));
    st.term->send("\r$stat on\r");
    // A week is 168 polls; wait for them, then stop right after a poll.
    ASSERT_TRUE(st.waitpolls(168, 280));
    st.term->send("\x1b");
    EXPECT_EQ(st.term->wait(), 0);
    st.stopdevice();

    std::size_t polls = st.polls();
    std::vector<std::string> days = dailylogs(st.logs);
    EXPECT_GE(days.size(), 1u) << "no rollover in a week";
    std::size_t markers = 0, complete = 0;
    std::vector<std::uint32_t> times;
    std::size_t sums = 0;
    for (auto &d : days) {
        LogRecords r = readrecords(slurp(st.file(d)));
        EXPECT_FALSE(r.lastcut) << d << " ends inside a record";
        markers += r.markers;
        complete += r.complete;
        sums += r.complete > 0;
    }
    LogRecords active = readrecords(slurp(st.file("varlout.dat")));
    markers += active.markers;
    complete += active.complete;
    EXPECT_EQ(markers, polls);
    EXPECT_EQ(complete + (active.lastcut ? 1 : 0), polls);
    LogRecords sum = readrecords(slurp(st.file("sumout.dat")));
    EXPECT_EQ(sum.complete, sums);
    std::printf("week: %zu polls, %zu daily logs, %zu sum records\n", polls, days.size(),
                sum.complete);
}
