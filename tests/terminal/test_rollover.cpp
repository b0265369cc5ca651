#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "common/plovlib.h"
#include "terminal/clock.h"
#include "terminal/console.h"
#include "terminal/rollover.h"
#include "terminal/session.h"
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

// A poll record as the terminal writes it.
std::string record(const std::string &t, std::uint32_t rx) {
    return "[Save] bcc> time=" + t +
           "\r\nsh dev wan/WAN01\r\nPort wan/WAN01\r\n--\r\n"
           "Rx bytes: " +
           std::to_string(rx) + "\r\n";
}

TEST(Savesum, AppendsTheLastRecordOfTheDay) {
    const std::string first = record("915148800", 1);
    const std::string second = record("915148921", 2);
    const std::string third = record("915149042", 3) + "[Save] bcc> ";
    const std::string longline = std::string(100, 'x') + "[Save] bcc> time=1\r\n";
    const std::string split = std::string(70, 'y') + "[Save] bcc> time=2\r\n"; // pattern cut
    struct {
        const char *name;
        std::string log, sumbefore, sumafter;
    } rows[] = {
        {"pattern on the first line", first + "[Save] bcc> ", "", first + "[Save] bcc> \r\n"},
        {"several records", "noise\r\n" + first + second + third, "old\r\n",
         "old\r\n" + third + "\r\n"},
        {"no pattern", "time=915148800\r\nsh dev\r\n", "old\r\n", "old\r\n"},
        {"empty log", "", "", ""},
        {"pattern behind 79 characters", first + longline, "", longline.substr(79) + "\r\n"},
        {"pattern split across pieces", first + split + "z", "", first + split + "z\r\n"},
        {"LF line ends", "a\n[Save] bcc> time=5\nb", "", "[Save] bcc> time=5\nb\r\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        std::string log = dir.write("day.log", r.log);
        std::string sum = dir.file("sum.dat");
        if (!r.sumbefore.empty()) dir.write("sum.dat", r.sumbefore);
        Console con;
        savesum(con, log.c_str(), sum.c_str());
        EXPECT_EQ(TempDir::read(sum), r.sumafter);
    }
}

TEST(Savesum, MissingDayLogLeavesTheSumFileAlone) {
    TempDir dir;
    std::string sum = dir.file("sum.dat");
    Console con;
    savesum(con, dir.file("absent.log").c_str(), sum.c_str());
    EXPECT_FALSE(std::filesystem::exists(sum));
}

TEST(Savesum, UnopenableSumFileIsReportedOnTheConsole) {
    TempDir dir;
    std::string log = dir.write("day.log", record("1", 1));
    std::string sum = dir.file("nodir/sum.dat");
    Console con;
    savesum(con, log.c_str(), sum.c_str());
    EXPECT_FALSE(std::filesystem::exists(sum));
    bool said = false;
    for (int y = 1; y <= Screen::rows; ++y) {
        if (con.screen.row(y).find("Cannot open the sum file") != std::string::npos) said = true;
    }
    EXPECT_TRUE(said);
}

TEST(Renamenoreplace, NeverReplacesAFile) {
    TempDir dir;
    std::string a = dir.write("a", "A"), b = dir.write("b", "B"), c = dir.file("c");
    EXPECT_EQ(renamenoreplace(a.c_str(), b.c_str()), -1);
    EXPECT_EQ(TempDir::read(a), "A");
    EXPECT_EQ(TempDir::read(b), "B");
    EXPECT_EQ(renamenoreplace(a.c_str(), c.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_EQ(TempDir::read(c), "A");
    EXPECT_EQ(renamenoreplace(a.c_str(), dir.file("d").c_str()), -1); // a is gone
}

// Runs the rollover step as the main loop does for a sequence of readings, in a
// directory of its own, and tells which readings rolled the log over.
class Rollover : public ::testing::Test {
  protected:
    void SetUp() override {
        Settings &c = s.settings;
        copytext(c.logpath, (dir.path() + "/").c_str());
        c.withpath(c.logname, "varlout.dat");
        c.withpath(c.sumname, "sumout.dat");
    }
    // Returns true when the step rolled over.
    bool step(std::int64_t t) {
        char sztime[20];
        getsvalue(clockstring(t), sztime, 4);
        bool was = s.state.savelog;
        rollover(s, sztime, t);
        return s.state.savelog && !was;
    }
    TempDir dir;
    Session s;
    char (&lognamenew)[80] = s.state.lognamenew;
    const char *logname = s.settings.logname;
};

TEST_F(Rollover, OncePerVisitOfTheWindow) {
    const std::int64_t midnight = progclockof(2026, 1, 6, 0, 0, 0);
    struct {
        std::int64_t offset;
        bool rolls;
    } seq[] = {
        {-5, false}, {0, false},         {9, false},         {10, true},
        {11, false}, {15, false},        {19, false},        {20, false},
        {25, false}, {12, true}, // back in the window: a new visit
        {13, false}, {86400 + 9, false}, {86400 + 19, true}, {86400 + 20, false},
    };
    for (const auto &s : seq) {
        SCOPED_TRACE(clockstring(midnight + s.offset));
        EXPECT_EQ(step(midnight + s.offset), s.rolls);
    }
}

TEST_F(Rollover, MovesTheLogSavesTheRecordAndStartsAFreshLog) {
    const std::int64_t start = progclockof(2026, 1, 5, 23, 59, 0);
    char temp[80];
    s.settings.withpath(temp, makelogname(clockstring(start)));
    copytext(lognamenew, temp);
    ASSERT_TRUE(s.log.logopen(logname));
    // The log gets LF from the device and writes CR LF itself.
    const std::string rec = record("1767657540", 7) + "[Save] bcc> ";
    for (char c : rec) {
        if (c != '\r') s.log.logputc(c);
    }
    EXPECT_FALSE(step(start + 60));
    EXPECT_TRUE(step(start + 70)); // 00:00:10
    EXPECT_EQ(TempDir::read(dir.file("05 12026.log")), rec);
    EXPECT_EQ(TempDir::read(dir.file("sumout.dat")), rec + "\r\n");
    EXPECT_TRUE(s.log.logisopen());
    EXPECT_EQ(TempDir::read(logname), "");
    EXPECT_EQ(std::string(lognamenew), dir.file("06 12026.log"));
}

TEST_F(Rollover, ExistingDailyNameIsKept) {
    dir.write("05 12026.log", "older");
    copytext(lognamenew, dir.file("05 12026.log").c_str());
    ASSERT_TRUE(s.log.logopen(logname));
    s.log.logputc('n');
    EXPECT_TRUE(step(progclockof(2026, 1, 6, 0, 0, 12)));
    EXPECT_EQ(TempDir::read(dir.file("05 12026.log")), "older");
    EXPECT_EQ(TempDir::read(logname), "n"); // the log kept its name and goes on
}

} // namespace

namespace {

// What savesum appends for a day's log, found the plain way: the text-mode pieces of at
// most 79 characters read one by one, the last one holding the pattern.
std::string referencesum(const std::string &path) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "";
    auto reader = std::make_unique<LineReader>(f);
    char piece[80];
    long at = -1;
    while (reader->readpiece(piece, sizeof piece) > 0)
        if (std::strstr(piece, "[Save] bcc> time=") != nullptr) at = long(reader->piecestart());
    std::fclose(f);
    if (at < 0) return "";
    return TempDir::read(path).substr(std::size_t(at)) + "\r\n";
}

} // namespace

TEST(Savesum, FindsTheSamePieceAsReadingPieceByPiece) {
    // Logs mixing records, long lines in which the pattern falls inside or across the
    // 79-character pieces, lone CRs and bare LFs, some longer than the 64 KB search block.
    const std::string pat = "[Save] bcc> time=";
    unsigned seed = 7;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 60; ++round) {
        std::string log;
        std::size_t size = round % 10 == 9 ? 200000 : 50 + next(3000);
        while (log.size() < size) {
            switch (next(6)) {
            case 0:
                log += pat + std::to_string(next(100000)) + "\r\n";
                break;
            case 1:
                log += std::string(next(160), 'x') + pat + "1\r\n";
                break;
            case 2:
                log += std::string(next(100), 'y') + "\r";
                break;
            case 3:
                log += "\n";
                break;
            default:
                log += std::string(next(90), 'a' + char(next(26))) + "\r\n";
                break;
            }
        }
        TempDir dir;
        std::string day = dir.write("day.log", log);
        std::string sum = dir.file("sum.dat");
        Console con;
        savesum(con, day.c_str(), sum.c_str());
        ASSERT_EQ(TempDir::read(sum), referencesum(day)) << "round " << round;
    }
}
