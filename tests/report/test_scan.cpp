// The log scan: poll records of a statistics log or sum file into history rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "report/scan.h"
#include "testutil/logfixture.h"
#include "testutil/tempdir.h"

namespace {

struct Scan {
    ScanResult result;
    std::uint32_t totalcount;
    std::string hist;
};

class ScanTest : public ::testing::Test {
  protected:
    Scan scan(const std::string &log, ScanParams p) {
        std::string path = dir.write("log.dat", log);
        std::string hist = dir.file("histout.dat");
        p.hist = std::fopen(hist.c_str(), "wb");
        std::FILE *in = std::fopen(path.c_str(), "rb");
        EXPECT_NE(in, nullptr);
        Scan s{};
        s.result = scanlog(in, p, s.totalcount);
        std::fclose(in);
        if (p.hist != nullptr) std::fclose(p.hist);
        if (std::filesystem::is_regular_file(hist)) s.hist = TempDir::read(hist);
        return s;
    }
    Scan delta(const std::string &log, std::int32_t bandwidth = 64000) {
        return scan(log, ScanParams{false, "", 0, false, bandwidth, nullptr});
    }
    Scan sum(const std::string &log, const char *startday, std::int32_t days, bool dates) {
        return scan(log, ScanParams{true, startday, days, dates, 64000, nullptr});
    }
    TempDir dir;
};

// Records 121 s apart (the default poll spacing) with the given receive counters; the
// transmit counter is twice the receive counter.
std::vector<LogPoll> rxpolls(const std::vector<std::uint32_t> &rx) {
    std::vector<LogPoll> polls;
    std::uint32_t t = 915148800;
    for (std::uint32_t v : rx) {
        polls.push_back({t, v, v * 2});
        t += 121;
    }
    return polls;
}

TEST_F(ScanTest, DeltaRowsFollowTheCounterRule) {
    struct D {
        std::vector<std::uint32_t> rx;
        std::string rows; // columns 2 and 3 of each row
    };
    const std::vector<D> cases = {
        {{1000, 1600, 1600, 5000}, "1600 600|1600 0|5000 3400|"},
        // The device restarted after the first record: the counter read is the amount.
        {{5000, 1000, 1500, 6000}, "1000 1000|1500 500|6000 4500|"},
        // A wrap past 4294967295 within what the channel carries in 121 s.
        {{4294967000u, 500}, "500 796|"},
    };
    for (const D &c : cases) {
        Scan s = delta(makelog(rxpolls(c.rx)));
        ASSERT_EQ(s.result, ScanResult::rows);
        EXPECT_EQ(s.totalcount, c.rx.size() - 1);
        std::string got;
        std::size_t pos = 0;
        while (pos < s.hist.size()) {
            std::size_t end = s.hist.find('\n', pos);
            std::string row = s.hist.substr(pos, end - pos);
            std::size_t a = row.find(' ') + 1, b = row.find(' ', a);
            std::size_t c3 = row.find(' ', b + 1);
            got += row.substr(a, c3 - a) + "|";
            pos = end + 1;
        }
        EXPECT_EQ(got, c.rows);
    }
}

// Counters and times of every length are written in full, without leading zeros: the
// sum mode writes them as read.
TEST_F(ScanTest, NumbersOfEveryLengthAreWrittenInFull) {
    const std::vector<std::uint32_t> values = {
        0,      7,       10,       99,        100,       4321,       65536,
        123456, 9999999, 10000000, 987654321, 999999999, 1000000000, 4294967295u};
    std::vector<LogPoll> days;
    std::string want;
    std::uint32_t t = 915148800;
    for (std::size_t i = 0; i < values.size(); ++i, t += 86400) {
        const std::uint32_t tx = values[values.size() - 1 - i];
        days.push_back({t, values[i], tx});
        want +=
            std::to_string(t) + " " + std::to_string(values[i]) + " " + std::to_string(tx) + "\n";
    }
    Scan s = sum(makesumfile(days), "", 100, true);
    EXPECT_EQ(s.hist, want);
}

// The committed golden log scans to the committed golden history.
TEST_F(ScanTest, GoldenLogGivesTheGoldenHistory) {
    std::string golden = fixturefile("golden.log");
    ASSERT_FALSE(golden.empty()) << "tests/fixtures/golden.log is missing";
    Scan s = delta(golden);
    ASSERT_EQ(s.result, ScanResult::rows);
    EXPECT_EQ(s.totalcount, goldenpolls.size() - 1);
    EXPECT_EQ(s.hist, fixturefile("golden.hist"));
}

TEST_F(ScanTest, DeltaRowsAreExact) {
    Scan s = delta(makelog({{915148800, 1000, 4294967000u},
                            {915148921, 1600, 200}, // Tx wrapped
                            {915149042, 1700, 300}}));
    ASSERT_EQ(s.result, ScanResult::rows);
    EXPECT_EQ(s.totalcount, 2u);
    EXPECT_EQ(s.hist, "915148921 1600 600 200 496\n"
                      "915149042 1700 100 300 100\n");
}

TEST_F(ScanTest, AWrapBeyondTheChannelIsARestart) {
    // 796 bytes cannot be told from a restart when the records are only 0 s apart, and
    // 1 byte a second over 121 s carries less than 796 bytes.
    Scan same = delta(makelog({{1000, 4294967000u, 0}, {1000, 500, 0}}));
    EXPECT_EQ(same.hist, "1000 500 500 0 0\n");
    Scan slow = delta(makelog({{1000, 4294967000u, 0}, {1121, 500, 0}}), 8);
    EXPECT_EQ(slow.hist, "1121 500 500 0 0\n");
}

TEST_F(ScanTest, OneRecordGivesAnEmptyHistory) {
    Scan s = delta(makelog({{915148800, 1, 2}}));
    EXPECT_EQ(s.result, ScanResult::rows);
    EXPECT_EQ(s.totalcount, 0u);
    EXPECT_EQ(s.hist, "");
}

TEST_F(ScanTest, NoRecordIsNotFound) {
    for (const std::string &log : {std::string(), logprompt, std::string("sh dev\r\nRx: 1\r\n"),
                                   logprompt + "time=5\r\nonly three\r\nlines\r\nhere\r\n"}) {
        Scan s = delta(log);
        EXPECT_EQ(s.result, ScanResult::notfound);
        EXPECT_EQ(s.totalcount, 0u);
        EXPECT_EQ(s.hist, "");
    }
}

TEST_F(ScanTest, MarkersAndCounterLines) {
    // A marker without prompt; "time=" not followed by a digit is no marker and stays a
    // line of its record; counters behind the first ":" with blanks before them; LF-only
    // lines.
    std::string log = "time=100\r\n" + std::string("echo\r\n2\r\n3\r\n") +
                      "Rx bytes:  12345 x\r\n5\r\ntime=late\r\n7\r\n8\r\n9\r\nTx: 0 bytes: 7\r\n" +
                      logprompt + "time=221\n1\n2\n3\nRx:12346\n5\n6\n7\n8\n9\nTx:7\n";
    Scan s = delta(log);
    ASSERT_EQ(s.result, ScanResult::rows);
    EXPECT_EQ(s.hist, "221 12346 1 7 7\n"); // "Tx: 0 bytes: 7" reads as 0, then 7
}

TEST_F(ScanTest, AMarkerInsideARecordStartsTheNextOne) {
    // The record at 221 is cut short after its receive line; the marker of 342 follows
    // on its 6th line.  The cut record gives no row, and the whole one behind it counts.
    std::string cut = logrecord({221, 1600, 20});
    cut = cut.substr(0, cut.find("Rx packets"));
    std::string log = logprompt + logrecord({100, 1000, 10}) + logprompt + cut +
                      logrecord({342, 2200, 30}) + logprompt;
    Scan s = delta(log);
    ASSERT_EQ(s.result, ScanResult::rows);
    EXPECT_EQ(s.hist, "342 2200 1200 30 20\n");
}

TEST_F(ScanTest, ARecordWithoutColonIsDropped) {
    std::string log = logprompt + logrecord({100, 1000, 10}) + logprompt +
                      logrecord(221, "Rx bytes 5000", "Tx: 50") + logprompt +
                      logrecord(342, "Rx: 1500", "Tx bytes 60") + logprompt +
                      logrecord({463, 1800, 70}) + logprompt;
    Scan s = delta(log);
    ASSERT_EQ(s.result, ScanResult::rows);
    EXPECT_EQ(s.totalcount, 1u);
    // The row spans from the last record taken; 363 s of channel.
    EXPECT_EQ(s.hist, "463 1800 800 70 60\n");
}

TEST_F(ScanTest, ARecordStillBeingWrittenIsDropped) {
    std::string log = makelog(rxpolls({1000, 1600})) + "time=915149042\r\nsh dev wan/WAN01\r\n"
                                                       "Port\r\nStat\r\n  Rx bytes : 2000\r\n";
    Scan s = delta(log);
    EXPECT_EQ(s.totalcount, 1u);
    EXPECT_EQ(s.hist, "915148921 1600 600 3200 1200\n");
}

TEST_F(ScanTest, ALongLineIsSeveralLines) {
    // A 1500-character line after the marker counts as two lines, so the 4th line is
    // the one that would otherwise be the 3rd.
    std::string rec = "time=100\r\n" + std::string(1500, 'e') + "\r\n2\r\nRx: 77\r\nRx: 88\r\n" +
                      "6\r\n7\r\n8\r\n9\r\nTx: 5\r\nTx: 6\r\n";
    Scan s = delta(rec + logprompt + logrecord({221, 100, 10}));
    ASSERT_EQ(s.result, ScanResult::rows);
    EXPECT_EQ(s.hist, "221 100 23 10 5\n");
}

std::vector<LogPoll> tendays() {
    std::vector<LogPoll> d;
    for (std::uint32_t i = 0; i < 10; ++i) // 1999-01-01 23:58:00 and the next nine days
        d.push_back({915148800 + 86280 + i * 86400, 1000000 * i, 2000000 * i});
    return d;
}

TEST_F(ScanTest, SumModeFromTheStartDay) {
    Scan s = sum(makesumfile(tendays()), "05 Jan 1999", 3, false);
    ASSERT_EQ(s.result, ScanResult::rows);
    EXPECT_EQ(s.totalcount, 3u);
    EXPECT_EQ(s.hist, "915580680 4000000 8000000\n"
                      "915667080 5000000 10000000\n"
                      "915753480 6000000 12000000\n");
}

TEST_F(ScanTest, SumModeWithDatesStartsAtTheFirstRecord) {
    Scan s = sum(makesumfile(tendays()), "05 Jan 1999", 2, true);
    EXPECT_EQ(s.totalcount, 2u);
    EXPECT_EQ(s.hist, "915235080 0 0\n915321480 1000000 2000000\n");
}

TEST_F(ScanTest, SumModeStartDayMissingOrMonthInvalid) {
    for (const char *day : {"15 Jan 1999", "05 ?? 1999", "5 Jan 1999"}) {
        Scan s = sum(makesumfile(tendays()), day, 3, false);
        EXPECT_EQ(s.result, ScanResult::notfound) << day;
        EXPECT_EQ(s.hist, "") << day;
    }
}

TEST_F(ScanTest, SumModeTakesRecordsNotCalendarDays) {
    std::vector<LogPoll> d = tendays();
    d.erase(d.begin() + 5); // no record of 06 Jan 1999
    Scan s = sum(makesumfile(d), "05 Jan 1999", 3, false);
    EXPECT_EQ(s.hist, "915580680 4000000 8000000\n"
                      "915753480 6000000 12000000\n"
                      "915839880 7000000 14000000\n");
}

TEST_F(ScanTest, AHistoryFileThatCannotBeCreated) {
    std::filesystem::create_directories(dir.file("histout.dat") + "/keep");
    Scan s = delta(makelog(rxpolls({1, 2, 3})));
    EXPECT_EQ(s.result, ScanResult::nohistory);
    EXPECT_EQ(s.totalcount, 0u);
}

TEST_F(ScanTest, TheHistoryFileIsWrittenAnew) {
    dir.write("histout.dat", "old row that must go\n");
    Scan s = delta(makelog(rxpolls({10, 20})));
    EXPECT_EQ(s.hist, "915148921 20 10 40 20\n");
}

} // namespace
