#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/plovlib.h"
#include "filelimit.h"
#include "recorder.h"
#include "terminal/clock.h"
#include "terminal/console.h"
#include "terminal/rollover.h"
#include "terminal/session.h"
#include "testutil/logfixture.h"
#include "testutil/tempdir.h"

namespace {

TEST(Makelogname, DayMonthNumberYear) {
    struct {
        const char *clock, *name;
    } rows[] = {
        {"Tue Jan 05 00:00:12 1999", "05 11999.log"}, {"Sun Dec 19 00:00:15 1999", "19121999.log"},
        {"Fri Oct 01 00:00:10 2027", "01102027.log"}, {"Wed Sep 30 00:00:10 2026", "30 92026.log"},
        {"Mon Xyz 07 00:00:10 2026", "07122026.log"}, // unknown month gives 12
        {"Mon jan 07 00:00:10 2026", "07122026.log"}, // case-sensitive
    };
    for (const auto &r : rows)
        EXPECT_STREQ(makelogname(r.clock), r.name) << r.clock;
}

TEST(Lognamevariant, NumberBeforeTheExtension) {
    struct {
        const char *name;
        int n;
        const char *variant;
    } rows[] = {
        {"/var/log/22122026.log", 1, "/var/log/22122026.log"},
        {"/var/log/22122026.log", 2, "/var/log/22122026-2.log"},
        {"05 12026.log", 11, "05 12026-11.log"},
        {"odd", 2, "odd-2"},
        {"log", 3, "log-3"},
    };
    for (const auto &r : rows)
        EXPECT_EQ(lognamevariant(r.name, r.n), r.variant) << r.name << " " << r.n;
}

TEST(Rolldue, WhenTheDateIsLaterThanTheDayTheLogWasBegun) {
    const std::int64_t day5 = clockday(progclockof(2026, 1, 5, 12, 0, 0));
    struct {
        const char *when;
        std::int64_t now;
        bool due;
    } rows[] = {
        {"same day, late", progclockof(2026, 1, 5, 23, 59, 59), false},
        {"next day, before the window", progclockof(2026, 1, 6, 0, 0, 9), false},
        {"next day, window opens", progclockof(2026, 1, 6, 0, 0, 10), true},
        {"next day, window missed", progclockof(2026, 1, 6, 5, 30, 0), true},
        {"days later", progclockof(2026, 1, 9, 0, 0, 0), false},
        {"days later, after the window", progclockof(2026, 1, 9, 0, 0, 10), true},
        {"clock set back a day", progclockof(2026, 1, 4, 23, 30, 0), false},
        {"same day, back in the window", progclockof(2026, 1, 5, 0, 0, 12), false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(rolldue(day5, r.now), r.due) << r.when;
}

TEST(Logbegun, FirstMarkerOrTheFallback) {
    const std::string whole = logprompt + logrecord({1767657540u, 1, 2});
    struct {
        const char *name;
        std::string log;
        bool exists;
        std::int64_t begun;
    } rows[] = {
        {"first of two", whole + logprompt + logrecord({1767700000u, 3, 4}), true, 1767657540},
        {"cut record first", logprompt + "time=1767600000\r\nsh dev\r\n" + whole, true, 1767600000},
        {"prompt only", logprompt, true, 42},
        {"empty", "", true, 42},
        {"marker without digits", "time=x\r\n", true, 42},
        {"no file", "", false, 42},
    };
    for (const auto &r : rows) {
        TempDir dir;
        std::string name = r.exists ? dir.write("varlout.dat", r.log) : dir.file("varlout.dat");
        EXPECT_EQ(logbegun(name.c_str(), 42), r.begun) << r.name;
    }
}

// The sum record is the day's last whole record, from its marker line to the next
// marker line or the end of the log, then CR LF; the sum file keeps what it held.
TEST(Savesum, AppendsTheLastWholeRecordOfTheDay) {
    const std::string r1 = logprompt + logrecord({915148800u, 1, 2});
    const std::string r2 = logprompt + logrecord({915148921u, 3, 4});
    const std::string cut = logprompt + "time=915149042\r\nsh dev wan/WAN01\r\nPort";
    struct {
        const char *name;
        std::string log, sumbefore, sumafter;
    } rows[] = {
        {"one record", r1 + logprompt, "", r1 + logprompt + "\r\n"},
        {"several records", "noise\r\n" + r1 + r2 + logprompt, "old\r\n",
         "old\r\n" + r2 + logprompt + "\r\n"},
        {"last record cut short", r1 + r2 + cut, "", r2 + "\r\n"},
        {"cut record, then a kept log's line end and a whole one",
         r1 + cut + "\r\n" + r2 + logprompt, "", r2 + logprompt + "\r\n"},
        {"only a cut record", cut, "old\r\n", "old\r\n"},
        {"marker without its answer", "time=915148800\r\nsh dev\r\n", "old\r\n", "old\r\n"},
        {"empty log", "", "", ""},
        {"LF line ends", "[Save] bcc> time=5\nsh dev x\n\n\nRx: 1\n\n\n\n\n\nTx: 2\n[Save] bcc> ",
         "", "[Save] bcc> time=5\nsh dev x\n\n\nRx: 1\n\n\n\n\n\nTx: 2\n[Save] bcc> \r\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        std::string log = dir.write("day.log", r.log);
        std::string sum = dir.file("sum.dat");
        if (!r.sumbefore.empty()) dir.write("sum.dat", r.sumbefore);
        Console con;
        EXPECT_TRUE(savesum(con, log.c_str(), sum.c_str()));
        EXPECT_EQ(TempDir::read(sum), r.sumafter);
        EXPECT_EQ(TempDir::read(log), r.log);
    }
}

TEST(Savesum, MissingDayLogLeavesTheSumFileAlone) {
    TempDir dir;
    std::string sum = dir.file("sum.dat");
    Console con;
    EXPECT_TRUE(savesum(con, dir.file("absent.log").c_str(), sum.c_str()));
    EXPECT_FALSE(std::filesystem::exists(sum));
}

// A sum file that cannot be opened, or a disk that fills in the middle of the record:
// the sum file is as it was, and the console says so.
TEST(Savesum, UnwrittenRecordLeavesTheSumFileAsItWas) {
    const std::string rec = logprompt + logrecord({1767657540u, 7, 8}) + logprompt;
    const std::string old = "an older sum record\r\n";
    struct {
        const char *name;
        const char *sum;
        rlim_t limit; // 0: no limit
        const char *why;
    } rows[] = {
        {"missing directory", "nodir/sum.dat", 0, "No such file or directory"},
        {"disk full inside the record", "sum.dat", 121, "File too large"},
        {"disk full at the record", "sum.dat", 21, "File too large"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        std::string log = dir.write("day.log", rec);
        std::string sum = dir.file(r.sum);
        dir.write("sum.dat", old);
        Console con;
        Recorder said;
        con.setrenderer(&said);
        {
            FileLimit full(r.limit ? r.limit : RLIM_INFINITY);
            ASSERT_TRUE(full.active());
            EXPECT_FALSE(savesum(con, log.c_str(), sum.c_str()));
        }
        EXPECT_EQ(TempDir::read(dir.file("sum.dat")), old);
        EXPECT_NE(said.log.find("The sum record of " + log), std::string::npos) << said.log;
        EXPECT_NE(said.log.find(r.why), std::string::npos) << said.log;
    }
}

TEST(Renamenoreplace, NeverReplacesAFile) {
    TempDir dir;
    std::string a = dir.write("a", "A"), b = dir.write("b", "B"), c = dir.file("c");
    EXPECT_EQ(renamenoreplace(a.c_str(), b.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(TempDir::read(a), "A");
    EXPECT_EQ(TempDir::read(b), "B");
    EXPECT_EQ(renamenoreplace(a.c_str(), c.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(TempDir::read(c), "A");
    EXPECT_EQ(renamenoreplace(a.c_str(), dir.file("d").c_str()), -1); // a is gone
    EXPECT_EQ(errno, ENOENT);
}

// The rollover step as the main loop runs it, in a directory of its own, with the log
// begun on 5 January 2026 and the device quiet.
class Rollover : public ::testing::Test {
  protected:
    void SetUp() override {
        Settings &c = s.settings;
        copytext(c.logpath, (dir.path() + "/").c_str());
        c.withpath(c.logname, "varlout.dat");
        c.withpath(c.sumname, "sumout.dat");
        c.qtime = 120;
        s.con.setrenderer(&said);
        s.log.logopen(logname);
        rollstart(s, day5);
    }
    // Returns true when the step rolled over.
    bool step(std::int64_t t) {
        rollover(s, t);
        return s.state.savelog;
    }
    // Logs text as the loop does (the device's LF becomes CR LF).
    void logtext(const std::string &text) {
        for (char c : text)
            if (c != '\r') s.log.logputc(c);
    }
    bool says(const std::string &text) const { return said.log.find(text) != std::string::npos; }

    const std::int64_t day5 = progclockof(2026, 1, 5, 23, 0, 0);
    const std::int64_t window6 = progclockof(2026, 1, 6, 0, 0, 10);
    TempDir dir;
    Recorder said;
    Session s;
    const char *logname = s.settings.logname;
};

TEST_F(Rollover, OncePerDayAndCaughtUpWhenTheWindowWasMissed) {
    struct {
        const char *when;
        std::int64_t t;
        bool rolls;
    } seq[] = {
        {"before midnight", progclockof(2026, 1, 5, 23, 59, 59), false},
        {"before the window", progclockof(2026, 1, 6, 0, 0, 9), false},
        {"window opens", progclockof(2026, 1, 6, 0, 0, 10), true},
        {"window, again", progclockof(2026, 1, 6, 0, 0, 11), false},
        {"clock stepped back into the window", progclockof(2026, 1, 6, 0, 0, 12), false},
        {"next window missed", progclockof(2026, 1, 7, 3, 0, 0), true},
        {"after it", progclockof(2026, 1, 7, 3, 0, 1), false},
        {"two days missed", progclockof(2026, 1, 9, 8, 0, 0), true},
    };
    for (const auto &r : seq)
        EXPECT_EQ(step(r.t), r.rolls) << r.when;
    for (const char *name : {"05 12026.log", "06 12026.log", "07 12026.log"})
        EXPECT_TRUE(std::filesystem::exists(dir.file(name))) << name;
    EXPECT_EQ(std::string(s.state.lognamenew), dir.file("09 12026.log"));
}

TEST_F(Rollover, MovesTheLogSavesTheRecordAndStartsAFreshLog) {
    const std::string rec = logprompt + logrecord({1767657540u, 7, 8}) + logprompt;
    logtext(logprompt + logrecord({1767657419u, 5, 6}) + rec);
    EXPECT_FALSE(step(window6 - 1));
    EXPECT_TRUE(step(window6));
    EXPECT_TRUE(
        says("\nlog file was save as " + dir.file("05 12026.log") + ". Open new log file.\n"));
    const std::string day = TempDir::read(dir.file("05 12026.log"));
    EXPECT_EQ(day.substr(day.size() - rec.size()), rec);
    EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), rec + "\r\n");
    EXPECT_TRUE(s.log.logisopen());
    EXPECT_EQ(TempDir::read(logname), "");
    EXPECT_EQ(std::string(s.state.lognamenew), dir.file("06 12026.log"));
}

// A taken daily name: the log goes to the first free variant, the older files are kept,
// the console names both, and the sum record comes from the file that holds the polls.
// The older files' record had no sum record: start-up writes it once, before the day's.
TEST_F(Rollover, TakenDailyNameGetsTheFirstFreeVariant) {
    struct {
        std::vector<std::string> taken;
        const char *saved;
    } rows[] = {
        {{"05 12026.log"}, "05 12026-2.log"},
        {{"05 12026.log", "05 12026-2.log"}, "05 12026-3.log"},
        {{"05 12026.log", "05 12026-3.log"}, "05 12026-2.log"},
    };
    const std::string older = logprompt + logrecord({1767500000u, 1, 1}) + logprompt;
    for (const auto &r : rows) {
        SCOPED_TRACE(r.saved);
        for (const auto &name : r.taken)
            dir.write(name, older);
        std::filesystem::remove(dir.file("sumout.dat"));
        said.log.clear();
        rollstart(s, day5);
        const std::string rec = logprompt + logrecord({1767657540u, 7, 8}) + logprompt;
        logtext(rec);
        EXPECT_TRUE(step(window6));
        EXPECT_TRUE(says("\nlog file was save as " + dir.file(r.saved) + ", as " +
                         dir.file("05 12026.log") + " is taken. Open new log file.\n"))
            << said.log;
        EXPECT_EQ(TempDir::read(dir.file(r.saved)), rec);
        for (const auto &name : r.taken)
            EXPECT_EQ(TempDir::read(dir.file(name)), older) << name;
        EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), older + "\r\n" + rec + "\r\n");
        for (const auto &name : r.taken)
            std::filesystem::remove(dir.file(name));
        std::filesystem::remove(dir.file(r.saved));
    }
}

// A rollover that falls due while the device is still sending waits until it has been
// quiet for a second, a few seconds at most, and no poll starts meanwhile.
TEST_F(Rollover, WaitsForAQuietDevice) {
    const std::string first = logprompt + logrecord({1767657540u, 7, 8});
    logtext(first + "[Save] bcc> time=1767657609\nsh dev wan/WAN01\nPort");
    s.state.lastio = nowms();
    EXPECT_FALSE(step(window6));
    EXPECT_TRUE(rollwaiting(s));
    EXPECT_FALSE(step(window6 + 1));
    // The rest of the answer comes; then the device is quiet.
    logtext(" wan/WAN01 is up\nStatistics\nRx bytes: 9\n5\n6\n7\n8\n9\nTx bytes: 10\n11\n" +
            logprompt);
    s.state.lastio = nowms() - rollquietms;
    EXPECT_TRUE(step(window6 + 2));
    EXPECT_FALSE(rollwaiting(s));
    std::string sum = TempDir::read(dir.file("sumout.dat"));
    EXPECT_EQ(sum.rfind("[Save] bcc> time=1767657609\r\n", 0), 0u) << sum;

    // A device that never stops: the rollover goes ahead after rollwaitmax.
    s.state.lastio = nowms();
    EXPECT_FALSE(step(window6 + 86400));
    EXPECT_TRUE(rollwaiting(s));
    s.state.rollwait = nowms() - rollwaitmax;
    s.state.lastio = nowms();
    EXPECT_TRUE(step(window6 + 86401));
    EXPECT_FALSE(rollwaiting(s));
}

// A sum record that cannot be written is kept, tried at each later poll time and written
// once, whole; one still unwritten at the next rollover is dropped.
TEST_F(Rollover, UnwrittenSumRecordIsKeptAndTriedAgain) {
    const std::string old = "older\r\n";
    dir.write("sumout.dat", old);
    const std::string rec = logprompt + logrecord({1767657540u, 7, 8}) + logprompt;
    logtext(rec);
    s.log.idleflush(nowms() + StatLog::quietms); // the log is on the disk
    {
        FileLimit full(old.size() + 100); // the disk fills inside the record
        ASSERT_TRUE(full.active());
        EXPECT_TRUE(step(window6));
    }
    EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), old);
    EXPECT_TRUE(says("The sum record of " + dir.file("05 12026.log") + " cannot be written"));
    EXPECT_EQ(s.state.sumpending, rec + "\r\n");
    // Not before the next poll time, then once.
    EXPECT_FALSE(step(window6 + 1));
    EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), old);
    s.state.msumtry -= s.settings.qtime + 1;
    EXPECT_FALSE(step(window6 + 2));
    EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), old + rec + "\r\n");
    EXPECT_TRUE(says("The sum record of " + dir.file("05 12026.log") + " is written now."));
    s.state.msumtry -= s.settings.qtime + 1;
    step(window6 + 3);
    EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), old + rec + "\r\n");

    // Unwritten until the next rollover: dropped, and that day's record is tried.
    std::filesystem::remove(dir.file("sumout.dat"));
    std::filesystem::create_directory(dir.file("sumout.dat")); // cannot be opened as a file
    const std::string rec6 = logprompt + logrecord({1767744000u, 9, 9}) + logprompt;
    logtext(rec6);
    EXPECT_TRUE(step(window6 + 86400));
    s.state.msumtry -= s.settings.qtime + 1;
    step(window6 + 86401); // tried, still a directory
    std::filesystem::remove(dir.file("sumout.dat"));
    const std::string rec7 = logprompt + logrecord({1767830400u, 3, 3}) + logprompt;
    logtext(rec7);
    EXPECT_TRUE(step(window6 + 2 * 86400));
    EXPECT_TRUE(says("The sum record of " + dir.file("06 12026.log") +
                     " could not be written and is dropped."));
    EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), rec7 + "\r\n");
    EXPECT_TRUE(s.state.sumpending.empty());
}

// Start-up: the newest daily log of the log folder (the latest date in its name, then the
// highest variant) gives its sum record when no record of the sum file carries its
// marker, once: a second start-up writes nothing.  Names that are no daily names, and
// daily logs of other folders, are not looked at.
TEST_F(Rollover, StartUpWritesTheNewestDailyLogsMissingSumRecord) {
    auto bare = [](std::uint32_t t) { return logrecord({t, t % 1000, t % 777}); };
    auto rec = [](std::uint32_t t) {
        return logprompt + logrecord({t, t % 1000, t % 777}) + logprompt;
    };
    const std::uint32_t jan3 = 1767441600u, jan4 = 1767528000u; // 3 and 4 January, 12:00
    const std::string cut = rec(jan4 + 60).substr(0, 100);      // no whole record
    struct File {
        const char *name;
        std::string text;
    };
    struct {
        const char *name;
        std::vector<File> files;
        std::string sum;    // the sum file before ("" : none)
        std::string wanted; // the record appended, "" for none
    } rows[] = {
        {"missing", {{"04 12026.log", rec(jan4)}}, "", rec(jan4)},
        {"held already",
         {{"04 12026.log", rec(jan4)}},
         rec(jan3) + "\r\n" + rec(jan4) + "\r\n",
         ""},
        {"held among older records",
         {{"04 12026.log", rec(jan4)}},
         rec(jan4) + "\r\n" + rec(jan3) + "\r\n",
         ""},
        {"only an older day's held",
         {{"03 12026.log", rec(jan3)}, {"04 12026.log", rec(jan4)}},
         rec(jan3) + "\r\n",
         rec(jan4)},
        {"the later date wins over a higher variant",
         {{"03 12026-7.log", rec(jan3)}, {"04 12026.log", rec(jan4)}},
         "",
         rec(jan4)},
        {"variant 10 is newer than variant 9",
         {{"04 12026-9.log", rec(jan4)}, {"04 12026-10.log", rec(jan4 + 120)}},
         "",
         rec(jan4 + 120)},
        {"the newest holds no whole record",
         {{"03 12026.log", rec(jan3)}, {"04 12026.log", cut}},
         "",
         ""},
        {"no daily name",
         {{"04 12026.txt", rec(jan4)},
          {"04012026.log.gz", rec(jan4)},
          {"x04 12026.log", rec(jan4)}},
         "",
         ""},
        // From the prompt before its marker to the next marker line (of a cut record).
        {"the last whole record of the day",
         {{"04 12026.log", rec(jan4) + bare(jan4 + 60) + bare(jan4 + 120).substr(0, 80)}},
         "",
         logprompt + bare(jan4 + 60)},
    };
    std::filesystem::create_directory(dir.file("other"));
    dir.write("other/05 12026.log", rec(jan4 + 86400)); // not the log folder
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        for (const File &f : r.files)
            dir.write(f.name, f.text);
        std::filesystem::remove(dir.file("sumout.dat"));
        if (!r.sum.empty()) dir.write("sumout.dat", r.sum);
        for (int start = 1; start <= 2; ++start) {
            SCOPED_TRACE("start-up " + std::to_string(start));
            said.log.clear();
            s.log.logopen(logname);
            rollstart(s, day5);
            const std::string want = r.sum + (r.wanted.empty() ? "" : r.wanted + "\r\n");
            EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), want);
            EXPECT_EQ(says("was missing from"), start == 1 && !r.wanted.empty()) << said.log;
            EXPECT_TRUE(s.state.sumpending.empty());
        }
        for (const File &f : r.files)
            std::filesystem::remove(dir.file(f.name));
    }
}

// The missing sum record cannot be written at start-up (the disk is still full): it is
// kept and tried at the poll times, and written once when space is back.
TEST_F(Rollover, StartUpSumRecordIsTriedAgainUntilWritten) {
    const std::string rec = logprompt + logrecord({1767528000u, 7, 8}) + logprompt;
    dir.write("04 12026.log", rec);
    const std::string old = "older\r\n";
    dir.write("sumout.dat", old);
    {
        FileLimit full(old.size() + 50);
        ASSERT_TRUE(full.active());
        s.log.logopen(logname);
        rollstart(s, day5);
        EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), old);
        EXPECT_EQ(s.state.sumpending, rec + "\r\n");
        s.state.msumtry -= s.settings.qtime + 1;
        step(day5 + 200); // still full
        EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), old);
    }
    s.state.msumtry -= s.settings.qtime + 1;
    step(day5 + 400);
    EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), old + rec + "\r\n");
    EXPECT_TRUE(s.state.sumpending.empty());
    s.log.logopen(logname);
    rollstart(s, day5 + 500); // the next start finds it
    EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), old + rec + "\r\n");
}

// A kept sum record that the sum file already holds (its append was not confirmed) is
// not written again at the next try.
TEST_F(Rollover, KeptSumRecordAlreadyInTheSumFileIsNotWrittenTwice) {
    const std::string rec = logprompt + logrecord({1767528000u, 7, 8}) + logprompt;
    s.state.sumpending = rec + "\r\n";
    s.state.sumfor = dir.file("04 12026.log");
    s.state.summarker = 1767528000u;
    dir.write("sumout.dat", rec + "\r\n");
    s.state.msumtry -= s.settings.qtime + 1;
    step(day5 + 200);
    EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), rec + "\r\n");
    EXPECT_TRUE(s.state.sumpending.empty());
}

// Start-up: a kept log is dated by its first marker; begun before today, it is rolled
// over at once under that date.
TEST_F(Rollover, KeptLogIsDatedByItsFirstMarker) {
    const std::int64_t now = progclockof(2026, 1, 8, 0, 0, 3);
    const std::string rec = logprompt + logrecord({1767657540u, 7, 8}) + logprompt; // 5 Jan
    const std::string today = logprompt + logrecord({std::uint32_t(now - 2), 1, 2});
    const std::string ahead = logprompt + logrecord({std::uint32_t(now + 2 * 86400), 3, 4});
    struct {
        const char *name;
        std::string kept;
        bool rolled;
        const char *daily; // the daily name afterwards
    } rows[] = {
        {"begun days ago", rec, true, "08 12026.log"},
        {"begun today", today, false, "08 12026.log"},
        {"no marker", "[Save] bcc> ", false, "08 12026.log"},
        {"begun ahead of the clock", ahead, false, "08 12026.log"},
        {"no log", "", false, "08 12026.log"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::filesystem::remove(logname);
        std::filesystem::remove(dir.file("sumout.dat"));
        if (!r.kept.empty()) dir.write("varlout.dat", r.kept);
        said.log.clear();
        s.log.logopen(logname);
        rollstart(s, now);
        EXPECT_EQ(std::string(s.state.lognamenew), dir.file(r.daily));
        EXPECT_EQ(s.state.logday, clockday(now));
        EXPECT_EQ(std::filesystem::exists(dir.file("05 12026.log")), r.rolled);
        if (r.rolled) {
            EXPECT_EQ(TempDir::read(dir.file("05 12026.log")), r.kept);
            EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), rec + "\r\n");
            EXPECT_TRUE(says("log file was save as " + dir.file("05 12026.log")));
            EXPECT_EQ(TempDir::read(logname), "");
            std::filesystem::remove(dir.file("05 12026.log"));
        } else {
            EXPECT_EQ(TempDir::read(logname), r.kept);
            EXPECT_FALSE(step(now + 10)); // today's log stays
        }
    }
}

} // namespace

namespace {

// The tail search finds the record that reading the whole file finds, with tails that
// start inside records, inside long lines (read in pieces) and between CR and LF, and
// tails that must be widened until they hold a whole record.
TEST(Lastrecord, TailSearchFindsWhatTheWholeFileGives) {
    unsigned seed = 11;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 80; ++round) {
        std::string log;
        std::size_t size = 200 + next(round % 8 == 7 ? 200000 : 6000);
        while (log.size() < size) {
            switch (next(7)) {
            case 0:
            case 1:
                log += logprompt + logrecord({next(100000), next(1000), next(1000)});
                break;
            case 2: // a record cut short
                log += logprompt + logrecord({next(100000), 1, 2}).substr(0, next(300));
                break;
            case 3:
                log += std::string(900 + next(300), 'x') + "time=" + std::to_string(next(9)) +
                       "\r\n"; // a marker in the second piece of a long line
                break;
            case 4:
                log += std::string(next(60), 'y') + "\r";
                break;
            default:
                log += std::string(next(80), 'a' + char(next(26))) + "\r\n";
                break;
            }
        }
        TempDir dir;
        std::string name = dir.write("day.log", log);
        std::FILE *f = std::fopen(name.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::int64_t s0 = -1, e0 = -1;
        bool whole = lastrecord(f, s0, e0);
        std::vector<std::int64_t> tails{1, 64, 777, 5000};
        for (std::int64_t k = -20; whole && k <= 20; ++k) // starting in and around its marker line
            tails.push_back(std::int64_t(log.size()) - s0 + k);
        for (std::int64_t tail : tails) {
            if (tail <= 0) continue;
            std::int64_t s = -1, e = -1;
            ASSERT_EQ(lastrecord(f, s, e, tail), whole) << "round " << round << " tail " << tail;
            if (!whole) continue;
            EXPECT_EQ(s, s0) << "round " << round << " tail " << tail;
            EXPECT_EQ(e, e0) << "round " << round << " tail " << tail;
        }
        std::fclose(f);
    }
}

} // namespace
