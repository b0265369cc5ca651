// The day rollover under faults, with dravik's wall clock near midnight (libfaketime, the
// monotonic clock real): a poll answer still arriving when the window opens, a terminal
// stopped across the window, a terminal stopped before midnight and started the next
// morning, a clock set back across midnight, a daily name already taken, and a disk that
// is full at midnight and frees later, with dravik running on or started again meanwhile.  The
// statistics log is begun on 5 January 2026, so its daily name is "05 12026.log"; with TZ=UTC and
// no summer time in January the markers are plain UTC.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <optional>

#include "common/pollrecord.h"
#include "harden/fixtures.h"
#include "harden/harness.h"
#include "testutil/station.h"
#include "testutil/zone.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using harden::LogRecords;
using harden::readrecords;

namespace {

const std::int64_t evening = utc(2026, 1, 5, 23, 59, 55);
const std::int64_t midnight = utc(2026, 1, 6, 0, 0, 0);
const std::int64_t window = utc(2026, 1, 6, 0, 0, 10); // the rollover window opens
const char *const day = "05 12026.log";

// Waits until the console has shown n answers of the device.
bool answers(Station &rig, std::size_t n, std::chrono::seconds limit = 60s) {
    return waitfor([&] { return count(rig.console(), "Bytes transmitted:") >= n; }, limit);
}

// The file's last record as the scan takes it, from the prompt before its marker to the
// next marker or the end; "" when it holds no whole record.
std::string lastrecordof(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "";
    std::int64_t start = 0, end = 0;
    bool found = lastrecord(f, start, end);
    std::fclose(f);
    return found ? slurp(path).substr(std::size_t(start), std::size_t(end - start)) : "";
}

// Every record that begins in the text is whole (none cut short by the next marker or by
// the end), and there is at least one.
void allwhole(const std::string &text, const char *what) {
    SCOPED_TRACE(what);
    LogRecords r = readrecords(text);
    EXPECT_GE(r.complete, 1u);
    EXPECT_EQ(r.markers, r.complete) << text;
    EXPECT_FALSE(r.lastcut) << text;
}

// No piece of a record stands before the first marker of a fresh log.
void beginswithmarker(const std::string &log) {
    std::string head = log.substr(0, log.find(recmarker));
    EXPECT_FALSE(contains(head, "sh dev")) << head;
    EXPECT_FALSE(contains(head, "Bytes")) << head;
}

// The markers of the whole records in text lie in [from, to).
void markersbetween(const std::string &text, std::int64_t from, std::int64_t to, const char *what) {
    SCOPED_TRACE(what);
    for (std::uint32_t t : readrecords(text).times) {
        EXPECT_GE(t, from);
        EXPECT_LT(t, to);
    }
}

} // namespace

// The answer to a poll sent at about 00:00:09 takes four seconds: it is still arriving when
// the window opens at 00:00:10.  It lands whole in the daily log, and the fresh statistics
// log starts with the next poll's marker.
TEST(MidnightFaults, AnswerArrivingAcrossTheWindowLandsInOneFile) {
    NEED_STATION();
    NEED_FAKETIME();
    Station rig;
    rig.config(5);
    ASSERT_TRUE(rig.startdevice({"--step", "1000,2000", "--slow-answer", "4000"}));
    // Polls more than 5 s apart (6 whole seconds) from 23:59:57: at about 00:00:03 and
    // 00:00:09.
    rig.clock.set(utc(2026, 1, 5, 23, 59, 57));
    rig.startterminal(rig.clock.env());
    ASSERT_TRUE(waitfor([&] { return std::filesystem::exists(rig.file(day)); }, 60s)) << rig.tail();
    // The next poll's record, whole, in the fresh log.
    ASSERT_TRUE(waitfor([&] { return readrecords(rig.log()).complete >= 1; }, 60s)) << rig.tail();
    std::string daily = slurp(rig.file(day)), fresh = rig.log();
    allwhole(daily, day);
    EXPECT_GE(readrecords(daily).complete, 2u)
        << "the poll across the window is not in the daily log";
    markersbetween(daily, midnight - 10, window, day);
    EXPECT_EQ(daily.substr(daily.size() - 12), recprompt);
    beginswithmarker(fresh);
    markersbetween(fresh, window, window + 60, "fresh log");
    EXPECT_EQ(rig.sum(), lastrecordof(rig.file(day)) + reclineend);
    std::printf("answer across the window: %zu whole records in %s, %zu in the fresh log\n",
                readrecords(daily).complete, day, readrecords(fresh).complete);
}

namespace {

// A way of holding dravik's loop across the window: begin before it, end after it.
struct Hold {
    const char *name;
    void (*begin)(Station &);
    void (*end)(Station &);
};

void PrintTo(const Hold &h, std::ostream *os) {
    *os << h.name;
}

const Hold holds[] = {
    {"Stopped", [](Station &rig) { rig.term->signal(SIGSTOP); },
     [](Station &rig) { rig.term->signal(SIGCONT); }},
    // An operator's command line holds the loop until its Enter.
    {"HeldByACommand", [](Station &rig) { rig.term->send("$mo"); },
     [](Station &rig) {
         rig.term->send("de ?\r");
         EXPECT_TRUE(rig.said("stat mode is on.")) << rig.tail();
     }},
};

class WindowMissed : public ::testing::TestWithParam<Hold> {};

} // namespace

// dravik's loop is held (stopped with SIGSTOP, or waiting for an operator's command) from
// before the window to after it: the first pass after the missed window rolls the log at
// once, with its sum record.
TEST_P(WindowMissed, CaughtUpByTheFirstPassAfterIt) {
    NEED_STATION();
    NEED_FAKETIME();
    const Hold &hold = GetParam();
    Station rig;
    rig.config(1);
    ASSERT_TRUE(rig.startdevice());
    rig.clock.set(evening);
    rig.startterminal(rig.clock.env(), true);
    ASSERT_TRUE(answers(rig, 2)) << rig.tail();
    hold.begin(rig);
    rig.clock.set(utc(2026, 1, 6, 0, 0, 25)); // the window passes while the loop is held
    // A held loop rolls nothing: a second of it is watched (a busy machine only makes the
    // rollover of a loop that was not held later, never this check fail).
    std::this_thread::sleep_for(1s);
    EXPECT_FALSE(std::filesystem::exists(rig.file(day))) << "the loop was not held";
    hold.end(rig);
    ASSERT_TRUE(waitfor([&] { return std::filesystem::exists(rig.file(day)); }, 30s))
        << "no rollover after the missed window\n"
        << rig.tail();
    ASSERT_TRUE(waitfor([&] { return readrecords(rig.log()).complete >= 1; }, 60s));
    std::string daily = slurp(rig.file(day));
    allwhole(daily, day);
    markersbetween(daily, evening, window, day);
    EXPECT_EQ(rig.sum(), lastrecordof(rig.file(day)) + reclineend);
    beginswithmarker(rig.log());
    markersbetween(rig.log(), window, window + 120, "fresh log");
}

INSTANTIATE_TEST_SUITE_P(Faults, WindowMissed, ::testing::ValuesIn(holds),
                         [](const auto &info) { return std::string(info.param.name); });

// dravik ends (SIGTERM) before midnight and starts again the next morning: at start-up the
// kept log, begun yesterday, becomes yesterday's daily log with its sum record, and today's
// polls go into a fresh log.
TEST(MidnightFaults, RestartedNextMorning) {
    NEED_STATION();
    NEED_FAKETIME();
    Station rig;
    rig.config(1);
    ASSERT_TRUE(rig.startdevice());
    rig.clock.set(utc(2026, 1, 5, 23, 59, 50));
    rig.startterminal(rig.clock.env());
    ASSERT_TRUE(answers(rig, 2)) << rig.tail();
    rig.term->signal(SIGTERM);
    EXPECT_EQ(rig.term->wait(), 255);
    std::string kept = rig.log();
    ASSERT_GE(readrecords(kept).complete, 2u) << kept;

    const std::int64_t morning = utc(2026, 1, 6, 8, 0, 0);
    rig.clock.set(morning);
    rig.startterminal(rig.clock.env());
    ASSERT_TRUE(waitfor([&] { return std::filesystem::exists(rig.file(day)); }, 30s))
        << "yesterday's log was not rolled at start-up\n"
        << rig.tail();
    ASSERT_TRUE(waitfor([&] { return readrecords(rig.log()).complete >= 1; }, 60s));
    EXPECT_TRUE(rig.said("Daily log file name: " + rig.file("06 12026.log") + "\n"));
    std::string daily = slurp(rig.file(day));
    EXPECT_EQ(daily.rfind(kept, 0), 0u) << "yesterday's daily log is not the kept log";
    allwhole(daily, day);
    markersbetween(daily, evening - 5, midnight, day);
    EXPECT_EQ(rig.sum(), lastrecordof(rig.file(day)) + reclineend);
    beginswithmarker(rig.log());
    markersbetween(rig.log(), morning, morning + 120, "fresh log");
    EXPECT_FALSE(std::filesystem::exists(rig.file("06 12026.log")));
}

// The clock is set back an hour twenty minutes after midnight, back into the day before.
// The log was begun today: nothing is rolled then, nor when the clock passes today's
// window a second time; the next day's window rolls the whole day into one daily log
// under today's name, with one sum record.
TEST(MidnightFaults, ClockSetBackAcrossMidnightRollsNothing) {
    NEED_STATION();
    NEED_FAKETIME();
    Station rig;
    rig.config(1);
    ASSERT_TRUE(rig.startdevice());
    rig.clock.set(utc(2026, 1, 6, 0, 20, 0));
    rig.startterminal(rig.clock.env());
    ASSERT_TRUE(answers(rig, 2)) << rig.tail();
    auto dailies = [&] {
        std::vector<std::string> names;
        for (auto &e : std::filesystem::directory_iterator(rig.dir.path()))
            if (e.path().extension() == ".log") names.push_back(e.path().filename());
        return names;
    };
    const struct {
        const char *what;
        std::int64_t t;
    } steps[] = {{"set back to 23:20 the day before", utc(2026, 1, 5, 23, 20, 0)},
                 {"today's window passed again", window - 2}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        rig.clock.set(step.t);
        std::size_t polls = rig.watch->count();
        ASSERT_TRUE(rig.watch->waitcount(polls + 4, 60s));
        EXPECT_EQ(dailies(), std::vector<std::string>{});
        EXPECT_EQ(rig.sum(), "");
    }
    std::size_t polls = rig.watch->count();
    rig.clock.set(window + 86400 - 2);
    const std::string today = "06 12026.log";
    ASSERT_TRUE(waitfor([&] { return std::filesystem::exists(rig.file(today)); }, 30s))
        << rig.tail();
    ASSERT_TRUE(waitfor([&] { return readrecords(rig.log()).complete >= 1; }, 60s));
    EXPECT_EQ(dailies(), std::vector<std::string>{today});
    std::string daily = slurp(rig.file(today));
    allwhole(daily, today.c_str());
    EXPECT_GE(readrecords(daily).complete, polls);
    EXPECT_EQ(rig.sum(), lastrecordof(rig.file(today)) + reclineend);
    EXPECT_TRUE(rig.said("log file was save as " + rig.file(today) + ". Open new log file.\n"));
    beginswithmarker(rig.log());
}

namespace {

struct Taken {
    const char *name;
    std::vector<std::string> taken; // daily names already there, each with an older record
    std::string variant;            // where the day's log must go
};

void PrintTo(const Taken &t, std::ostream *os) {
    *os << t.name;
}

class DailyNameTaken : public ::testing::TestWithParam<Taken> {};

const Taken takens[] = {
    {"Once", {"05 12026.log"}, "05 12026-2.log"},
    {"TwiceOver", {"05 12026.log", "05 12026-2.log"}, "05 12026-3.log"},
};

} // namespace

// The day's daily name is taken: the log goes to the first free variant, the console
// names both files in one line, the older files are untouched, and the sum record comes
// from the file that holds the day's polls.  The older files had no sum record: at
// start-up the newest of them (the highest variant) gives its own, once, before the day's.
TEST_P(DailyNameTaken, LogGoesToTheFirstFreeVariant) {
    NEED_STATION();
    NEED_FAKETIME();
    const Taken &c = GetParam();
    Station rig;
    rig.config(1);
    std::vector<std::string> older;
    for (std::size_t i = 0; i < c.taken.size(); ++i) {
        // An older day's poll with counters the device never sends here.
        harden::Rec r{std::uint32_t(utc(2026, 1, 4, 12, 0, 0)) + std::uint32_t(i), 77000, 88000};
        older.push_back(harden::logof({r}));
        std::ofstream(rig.file(c.taken[i]), std::ios::binary) << older.back();
    }
    ASSERT_TRUE(rig.startdevice());
    rig.clock.set(evening);
    rig.startterminal(rig.clock.env());
    ASSERT_TRUE(answers(rig, 2)) << rig.tail();
    rig.clock.set(window - 2);
    ASSERT_TRUE(waitfor([&] { return std::filesystem::exists(rig.file(c.variant)); }, 30s))
        << rig.tail();
    ASSERT_TRUE(waitfor([&] { return readrecords(rig.log()).complete >= 1; }, 60s));
    for (std::size_t i = 0; i < c.taken.size(); ++i)
        EXPECT_EQ(slurp(rig.file(c.taken[i])), older[i]) << c.taken[i] << " was changed";
    std::string daily = slurp(rig.file(c.variant));
    allwhole(daily, c.variant.c_str());
    markersbetween(daily, evening, window + 10, c.variant.c_str());
    EXPECT_EQ(rig.sum(), lastrecordof(rig.file(c.taken.back())) + reclineend +
                             lastrecordof(rig.file(c.variant)) + reclineend);
    EXPECT_NE(rig.line({c.taken[0], c.variant}), "") << "no console line names both files\n"
                                                     << rig.tail();
    for (const std::string &claim : {rig.file(c.taken[0]), c.taken[0]})
        EXPECT_FALSE(contains(rig.console(), "log file was save as " + claim + "."))
            << "the console claims the taken name";
    beginswithmarker(rig.log());
}

INSTANTIATE_TEST_SUITE_P(Faults, DailyNameTaken, ::testing::ValuesIn(takens),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

// An older sum file that ends 40 bytes before a page boundary: on a full disk an append
// to it gets those 40 bytes and then no more, a short write.
std::string sumbeforepageend() {
    std::string old;
    for (std::uint32_t i = 0;; ++i) {
        std::string rec = harden::logof({harden::steady(i)}) + reclineend;
        if (old.size() + rec.size() > 4096 - 40) break;
        old += rec;
    }
    old.append(4096 - 40 - old.size(), '\n');
    return old;
}

// Fills the disk of file to its last byte with file; false when it cannot be created.
bool filldisk(const std::string &file) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::string block(4096, 'x');
    for (std::size_t n = block.size(); n > 0;)
        if (write(fd, block.data(), n) < 0) n /= 2;
    close(fd);
    return true;
}

// The stage of the full-disk cases: a station on a 256 KiB tmpfs whose sum file is old
// (sumbeforepageend), its terminal polling from the evening until two records are
// logged; then the disk filled to its last byte with filler and the clock moved to just
// before the rollover window, until the daily log is there.  set() records a skip or a
// failure when the stage cannot be set.
struct FullDiskAtMidnight {
    TempDir mnt;
    std::optional<harden::SmallDisk> disk;
    std::optional<Station> rig;
    const std::string old = sumbeforepageend();
    const std::string filler = mnt.file("filler");

    void set() {
        if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
        disk.emplace(mnt.path(), "size=256k");
        if (!disk->mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here: " << disk->error();
        rig.emplace(mnt.path());
        rig->config(1);
        std::ofstream(rig->file("sumout.dat"), std::ios::binary) << old;
        ASSERT_TRUE(rig->startdevice());
        rig->clock.set(evening);
        rig->startterminal(rig->clock.env());
        ASSERT_TRUE(waitfor([&] { return readrecords(rig->log()).complete >= 2; }, 60s))
            << rig->tail();
        ASSERT_TRUE(filldisk(filler));
        rig->clock.set(window - 2);
        ASSERT_TRUE(waitfor([&] { return std::filesystem::exists(rig->file(day)); }, 30s))
            << rig->tail();
    }
};

} // namespace

// The disk of the logs is full at midnight: the sum file's append falls short, is cut back
// to its old size and the console says so.  Once space is free again the record is
// appended at a later poll, once and whole.
TEST(MidnightFaults, DiskFullAtMidnightThenFreed) {
    NEED_STATION();
    NEED_FAKETIME();
    FullDiskAtMidnight stage;
    stage.set();
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    Station &rig = *stage.rig;
    const std::string &old = stage.old, &filler = stage.filler;
    auto toldsum = [&] {
        for (const std::string &l : lines(rig.console()))
            if (contains(l, "sumout.dat") && !contains(l, "Sum stat file name")) return true;
        return false;
    };
    EXPECT_TRUE(waitfor(toldsum, 30s))
        << "the console does not say that the sum record was not written\n"
        << rig.tail();
    std::size_t polls = rig.watch->count();
    ASSERT_TRUE(rig.watch->waitcount(polls + 2, 60s)); // retried and failed again
    EXPECT_EQ(rig.sum(), old) << "the sum file was not cut back to its old size";

    std::filesystem::remove(filler);
    std::string want = old + lastrecordof(rig.file(day)) + reclineend;
    EXPECT_TRUE(waitfor([&] { return rig.sum().size() >= want.size(); }, 30s))
        << "the sum record was not written once space was free\n"
        << rig.tail();
    polls = rig.watch->count();
    ASSERT_TRUE(rig.watch->waitcount(polls + 3, 60s));
    EXPECT_EQ(rig.sum(), want);
    // Logging resumed in the fresh log, with whole records.
    EXPECT_TRUE(waitfor([&] { return readrecords(rig.log()).complete >= 1; }, 30s)) << rig.tail();
    std::printf("full disk: sum file kept at %zu bytes while full, then %zu bytes of record "
                "appended once\n",
                old.size(), want.size() - old.size());
}

// The disk of the logs is full at midnight and dravik ends (SIGTERM) before space is free
// again: the day's sum record was never written.  The next start finds the newest daily
// log's record missing from the sum file and tries it (the disk is still full: whole or
// not at all, tried again at the poll times); once space is free it is appended, exactly
// once, and a further restart appends nothing.
TEST(MidnightFaults, DiskFullAtMidnightRestartedBeforeSpaceIsBack) {
    NEED_STATION();
    NEED_FAKETIME();
    FullDiskAtMidnight stage;
    stage.set();
    if (::testing::Test::IsSkipped() || ::testing::Test::HasFatalFailure()) return;
    Station &rig = *stage.rig;
    const std::string &old = stage.old, &filler = stage.filler;
    ASSERT_TRUE(rig.said("cannot be written to \"" + rig.file("sumout.dat"), 30s)) << rig.tail();
    const std::string want = old + lastrecordof(rig.file(day)) + reclineend;

    // Ended and started again while the disk is still full.
    rig.term->signal(SIGTERM);
    rig.term->wait(30s);
    EXPECT_EQ(rig.sum(), old);
    rig.startterminal(rig.clock.env());
    EXPECT_TRUE(rig.said("The sum record of " + rig.file(day) + " cannot be written", 30s))
        << "the start-up did not try the missing sum record\n"
        << rig.tail();
    std::size_t polls = rig.watch->count();
    ASSERT_TRUE(rig.watch->waitcount(polls + 2, 60s)); // tried again, still full
    EXPECT_EQ(rig.sum(), old) << "the sum file was not cut back to its old size";

    std::filesystem::remove(filler);
    EXPECT_TRUE(waitfor([&] { return rig.sum().size() >= want.size(); }, 30s))
        << "the sum record was not written once space was free\n"
        << rig.tail();
    polls = rig.watch->count();
    ASSERT_TRUE(rig.watch->waitcount(polls + 3, 60s));
    EXPECT_EQ(rig.sum(), want);

    // One more start: the sum file holds the record, nothing is appended.
    rig.term->signal(SIGTERM);
    rig.term->wait(30s);
    rig.startterminal(rig.clock.env());
    polls = rig.watch->count();
    ASSERT_TRUE(rig.watch->waitcount(polls + 2, 60s)) << rig.tail();
    EXPECT_EQ(rig.sum(), want) << "the sum record was written twice";
    EXPECT_FALSE(contains(rig.console(), "was missing from")) << rig.tail();
    std::printf("full disk at midnight, restarted: sum record of %zu bytes appended once\n",
                want.size() - old.size());
}
