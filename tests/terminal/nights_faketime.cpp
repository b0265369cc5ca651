// Two nights of dravik and devsim under a moved clock (libfaketime): the clock starts
// shortly before midnight and, after the first rollover, jumps to shortly before the
// next midnight.  Not run under the sanitizers (LD_PRELOAD of libfaketime).
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "testutil/faketime.h"
#include "testutil/logfixture.h"
#include "testutil/station.h"
#include "testutil/zone.h"

using namespace std::chrono_literals;

namespace {

// The markers' values of a log, in order.
std::vector<std::uint32_t> markers(const std::string &log) {
    std::vector<std::uint32_t> v;
    for (std::size_t p = log.find("time="); p != std::string::npos; p = log.find("time=", p + 1))
        v.push_back(std::uint32_t(std::stoul(log.substr(p + 5))));
    return v;
}

// The environment of a program on the faked clock of dir, which setclock moves.
std::vector<std::string> fakeenv(const TempDir &dir) {
    std::vector<std::string> env = FakeClock(dir.file("faketime.txt")).env();
    env.push_back("TZ=UTC");
    return env;
}

// Moves the faked clock of dir so that it reads target now.
void setclock(const TempDir &dir, std::int64_t target) {
    FakeClock(dir.file("faketime.txt")).set(target);
}

void writecfg(const TempDir &dir, const Devsim &dev, int qtime) {
    dir.write("dravik.cfg", "port=2\ncom2=" + dev.slave() +
                                "\nlogname=varlout.dat\nsumname=sumout.dat\ndevname=wan/WAN01\n"
                                "logpath=\nqtime=" +
                                std::to_string(qtime) + "\n");
}

TEST(DravikNights, TwoRolloversUnderAMovedClock) {
    NEED_FAKETIME();
    TempDir dir;
    // Jan 2026: no summer time, so the program clock equals UTC with TZ=UTC.
    setclock(dir, utc(2026, 1, 5, 23, 59, 50));
    const std::vector<std::string> env = fakeenv(dir);
    Devsim dev(dir, {}, env);
    ASSERT_FALSE(dev.slave().empty());
    // qtime 7: polls 8 seconds apart, starting about 8 seconds after "stat on", so that
    // none comes in the last seconds before the rollover window.
    dir.write("dravik.cfg", "port=2\ncom2=" + dev.slave() +
                                "\nlogname=varlout.dat\nsumname=sumout.dat\ndevname=wan/WAN01\n"
                                "logpath=\nqtime=7\n");
    Dravik dr(dir, env);
    ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
    EXPECT_TRUE(dr.saidout("  Daily log file name: 05 12026.log\n"));
    dr.type("\r$stat on\r");

    const std::string day1 = dir.file("05 12026.log"), day2 = dir.file("06 12026.log");
    ASSERT_TRUE(waitfor([&] { return std::filesystem::exists(day1); }, 120s)) << dr.out();
    EXPECT_TRUE(waitfor([&] { return dr.saidout("log file was save as 05 12026.log."); }));
    setclock(dir, utc(2026, 1, 6, 23, 59, 50));
    ASSERT_TRUE(waitfor([&] { return std::filesystem::exists(day2); }, 120s)) << dr.out();
    EXPECT_TRUE(waitfor([&] { return dr.saidout("log file was save as 06 12026.log."); }));
    // Two polls into the fresh log, then the end.
    std::size_t polls = count(dev.received(), "sh dev");
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev") >= polls + 2; }, 120s));
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "Bytes transmitted:") >= polls + 2; }));
    dr.type("\x1b");
    ASSERT_EQ(dr.wait(), 0);

    const std::int64_t night1 = utc(2026, 1, 6, 0, 0, 10), night2 = utc(2026, 1, 7, 0, 0, 10);
    std::string log1 = TempDir::read(day1), log2 = TempDir::read(day2);
    std::string active = TempDir::read(dir.file("varlout.dat"));
    std::vector<std::uint32_t> m1 = markers(log1), m2 = markers(log2), m3 = markers(active);
    ASSERT_FALSE(m1.empty());
    ASSERT_FALSE(m2.empty());
    ASSERT_FALSE(m3.empty());
    for (auto t : m1)
        EXPECT_LT(t, night1 + 10);
    for (auto t : m2) {
        EXPECT_GE(t, night1);
        EXPECT_LT(t, night2 + 10);
    }
    for (auto t : m3)
        EXPECT_GE(t, night2); // a fresh log
    EXPECT_EQ(log1.rfind("[Save] bcc> "), log1.size() - 12);
    EXPECT_EQ(log2.rfind("[Save] bcc> "), log2.size() - 12);

    // The sum file: the last record of each day, each from its marker line to the prompt.
    std::string sum = TempDir::read(dir.file("sumout.dat"));
    ASSERT_EQ(count(sum, "[Save] bcc> time="), 2u) << sum;
    std::size_t second = sum.find("[Save] bcc> time=", 1);
    std::string rec1 = sum.substr(0, second), rec2 = sum.substr(second);
    for (const std::string *rec : {&rec1, &rec2}) {
        EXPECT_EQ(rec->rfind("[Save] bcc> time=", 0), 0u) << *rec;
        EXPECT_EQ(rec->substr(rec->size() - 14), "[Save] bcc> \r\n") << *rec;
    }
    EXPECT_EQ(markers(rec1), std::vector<std::uint32_t>{m1.back()});
    EXPECT_EQ(markers(rec2), std::vector<std::uint32_t>{m2.back()});
    EXPECT_EQ(rec1, log1.substr(log1.rfind("[Save] bcc> time=")) + "\r\n");

    // The report reads what the terminal wrote.
    if (access(bin("plovix").c_str(), X_OK) != 0) GTEST_SKIP() << "plovix is not built";
    dir.write("plovix.cfg", "logpath=" + dir.path() +
                                "/\nlogname=varlout.dat\nsumname=sumout.dat\n"
                                "outpath=" +
                                dir.file("chart.gif") + "\nqtime=7\n");
    for (const char *query :
         {"action=rxloaddyn&vgrid=on&hgrid=on&logfile=05+12026.log",
          "action=txloaddyn&logfile=06+12026.log", "action=rxloaddyn&activelog=on",
          "action=sumtotalload&hgrid=on&dates=on&days=2"}) {
        SCOPED_TRACE(query);
        std::filesystem::remove(dir.file("chart.gif"));
        Process plovix(Command({bin("plovix")})
                           .in(dir.path())
                           .with({std::string("QUERY_STRING=") + query})
                           .nokeys()
                           .tofiles(dir.file("page.html"), dir.file("plovix.err")));
        ASSERT_EQ(plovix.wait(), 0);
        std::string page = TempDir::read(dir.file("page.html"));
        EXPECT_NE(page.find("<img src="), std::string::npos) << page;
        EXPECT_EQ(page.find("not found"), std::string::npos) << page;
        EXPECT_EQ(page.find("Access denided"), std::string::npos) << page;
        EXPECT_EQ(TempDir::read(dir.file("chart.gif")).rfind("GIF8", 0), 0u);
    }
}

// The clock set back by an hour (the summer-time rule, or by hand): polls keep their
// interval, as the poll test runs on the monotonic clock; the markers follow the clock.
TEST(DravikNights, ClockSetBackKeepsThePollInterval) {
    NEED_FAKETIME();
    TempDir dir;
    setclock(dir, utc(2026, 1, 5, 12, 0, 0));
    Devsim dev(dir);
    writecfg(dir, dev, 1);
    Dravik dr(dir, fakeenv(dir));
    ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
    dr.type("\r$stat on\r");
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev") >= 2; }));
    setclock(dir, utc(2026, 1, 5, 11, 0, 0));
    std::size_t polls = count(dev.received(), "sh dev");
    EXPECT_TRUE(waitfor([&] { return count(dev.received(), "sh dev") >= polls + 3; }, 60s));
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "Bytes transmitted:") >= polls + 3; }));
    dr.type("\x1b");
    ASSERT_EQ(dr.wait(), 0);
    std::vector<std::uint32_t> m = markers(TempDir::read(dir.file("varlout.dat")));
    ASSERT_GE(m.size(), polls + 3);
    EXPECT_GE(m.front(), utc(2026, 1, 5, 12, 0, 0));
    EXPECT_LT(m.back(), utc(2026, 1, 5, 11, 30, 0)); // the markers went back with the clock
    EXPECT_FALSE(std::filesystem::exists(dir.file("05 12026.log"))); // and rolled nothing
}

// The clock passes midnight without a pass in the rollover window (the loop held, the
// process stopped, the machine asleep): the first pass after it rolls the log at once.
TEST(DravikNights, MissedWindowIsCaughtUp) {
    NEED_FAKETIME();
    TempDir dir;
    setclock(dir, utc(2026, 1, 5, 23, 0, 0));
    Devsim dev(dir);
    writecfg(dir, dev, 1);
    Dravik dr(dir, fakeenv(dir));
    ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
    dr.type("\r$stat on\r");
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "Bytes transmitted:") >= 2; }));
    setclock(dir, utc(2026, 1, 6, 3, 0, 0));
    ASSERT_TRUE(waitfor([&] { return dr.saidout("log file was save as 05 12026.log."); }, 60s))
        << dr.out();
    std::size_t polls = count(dev.received(), "sh dev");
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "Bytes transmitted:") >= polls + 1; }));
    dr.type("\x1b");
    ASSERT_EQ(dr.wait(), 0);
    std::string day = TempDir::read(dir.file("05 12026.log"));
    std::vector<std::uint32_t> m1 = markers(day),
                               m2 = markers(TempDir::read(dir.file("varlout.dat")));
    ASSERT_FALSE(m1.empty());
    ASSERT_FALSE(m2.empty());
    EXPECT_LT(m1.back(), utc(2026, 1, 6, 0, 0, 0));
    EXPECT_GE(m2.front(), utc(2026, 1, 6, 3, 0, 0));
    std::string sum = TempDir::read(dir.file("sumout.dat"));
    EXPECT_EQ(markers(sum), std::vector<std::uint32_t>{m1.back()}) << sum;
}

// A statistics log kept from a run on an earlier day is rolled over at start-up under the
// date of its first marker, and its last record goes to the sum file.
TEST(DravikNights, KeptLogOfAnEarlierDayIsRolledAtStartUp) {
    NEED_FAKETIME();
    TempDir dir;
    const std::string first =
        logprompt + logrecord({std::uint32_t(utc(2026, 1, 5, 22, 0, 0)), 1, 2});
    const std::string last = logprompt + logrecord({std::uint32_t(utc(2026, 1, 6, 9, 0, 0)), 3, 4});
    dir.write("varlout.dat", first + last + logprompt);
    setclock(dir, utc(2026, 1, 8, 10, 0, 0));
    Devsim dev(dir);
    writecfg(dir, dev, 120);
    Dravik dr(dir, fakeenv(dir));
    ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
    dr.type("\x1b");
    ASSERT_EQ(dr.wait(), 0);
    EXPECT_TRUE(dr.saidout("\nlog file was save as 05 12026.log. Open new log file.\n"))
        << dr.out();
    EXPECT_TRUE(dr.saidout("  Daily log file name: 08 12026.log\n")) << dr.out();
    EXPECT_EQ(TempDir::read(dir.file("05 12026.log")), first + last + logprompt);
    EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), last + logprompt + "\r\n");
    EXPECT_EQ(TempDir::read(dir.file("varlout.dat")), "");
}

} // namespace

namespace {

// Whole records (a marker, the echo, the two counter lines in their places) and markers
// of a log.
std::pair<std::size_t, std::size_t> wholeandmarkers(const std::string &log) {
    std::vector<std::string> l;
    for (std::size_t start = 0, p; start < log.size(); start = p + 2) {
        p = log.find("\r\n", start);
        if (p == std::string::npos) p = log.size();
        l.push_back(log.substr(start, p - start));
    }
    std::size_t whole = 0, marks = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i].find("time=") == std::string::npos) continue;
        ++marks;
        if (i + 10 < l.size() && l[i + 1] == "sh dev wan/WAN01" &&
            l[i + 4].find("Bytes received:") != std::string::npos &&
            l[i + 10].find("Bytes transmitted:") != std::string::npos)
            ++whole;
    }
    return {whole, marks};
}

// Answers that take 3 s of a 5 s poll interval, the third poll sent at about 00:00:09,
// so its answer is arriving when the rollover window opens: the rollover waits for it,
// and each file holds whole records only.
TEST(DravikNights, AnswerArrivingAtTheWindowEndsInItsOwnFile) {
    NEED_FAKETIME();
    TempDir dir;
    setclock(dir, utc(2026, 1, 5, 23, 59, 54));
    Devsim dev(dir, {"--slow-answer", "3000"});
    writecfg(dir, dev, 4); // polls 4 to 5 s after "stat on", then every 5 s
    Dravik dr(dir, fakeenv(dir));
    ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
    dr.type("\r$stat on\r");
    const std::string day = dir.file("05 12026.log");
    ASSERT_TRUE(waitfor([&] { return dr.saidout("log file was save as 05 12026.log."); }, 60s))
        << dr.out();
    std::size_t polls = count(dev.received(), "sh dev");
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "Bytes transmitted:") >= polls + 1; }));
    dr.type("$stat off\r");
    ASSERT_TRUE(waitfor([&] { return dr.saidout("stat off"); }));
    ASSERT_TRUE(waitfor(
        [&] { return count(dr.out(), "Bytes transmitted:") == count(dev.received(), "sh dev"); }));
    dr.type("\x1b");
    ASSERT_EQ(dr.wait(), 0);
    auto [dwhole, dmarks] = wholeandmarkers(TempDir::read(day));
    auto [awhole, amarks] = wholeandmarkers(TempDir::read(dir.file("varlout.dat")));
    EXPECT_GE(dmarks, 3u);
    EXPECT_EQ(dwhole, dmarks) << TempDir::read(day);
    EXPECT_GE(amarks, 1u);
    EXPECT_EQ(awhole, amarks) << TempDir::read(dir.file("varlout.dat"));
    EXPECT_EQ(dmarks + amarks, count(dev.received(), "sh dev"));
}

} // namespace
