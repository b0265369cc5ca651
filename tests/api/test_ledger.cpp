// The day ledger and the views on it, on a small site whose figures are worked out by
// hand: a day's first interval comes from the day before (across a gap), the variants of
// a date are joined in their order ("-10" after "-2"), an interval over capacity counts in
// no total, a day without a log is listed with null figures.  Then what the ledger is
// for: rows that outlive their daily log, a row (and the next day's) redone when its log
// changes, a ledger file that cannot be read or written, no file at all without
// cachedir=, and totals that run on when the night's rollover renames the active log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "api/apifixture.h"
#include "api/dayrow.h"
#include "api/ledger.h"
#include "testutil/zone.h"

namespace {

constexpr std::uint32_t T0 = 1767225600; // 01/01/2026 00:00:00 (UTC)
constexpr std::uint32_t D = 86400;

// qtime 60, bandwidth 80000 bit/s: the channel carries 10000 bytes a second.
const std::string settings = "qtime=60\nbandwidth=80000\n";

class Ledger : public ::testing::Test {
  protected:
    explicit Ledger(const std::string &cfg = "devices=devs\ncachedir=cache\n") : site(cfg) {
        logs = site.device("default", settings);
        std::filesystem::create_directories(site.dir().file("cache"));
        put("01 12026.log",
            makelog({{T0 + 20, 0, 0}, {T0 + 80, 60000, 6000}, {T0 + 140, 360000, 12000}}));
        put("02 12026.log", makelog({{T0 + D + 10, 400000, 12000}, {T0 + D + 70, 430000, 13000}}));
        put("02 12026-2.log", makelog({{T0 + D + 130, 490000, 14000}}));
        put("02 12026-10.log", makelog({{T0 + D + 190, 550000, 15000}}));
        // 611001 bytes in 60 s: over the 610000 that 61 s carry.
        put("04 12026.log", makelog({{T0 + 3 * D + 10, 600000, 16000},
                                     {T0 + 3 * D + 70, 1211001, 16000},
                                     {T0 + 3 * D + 130, 1271001, 17000}}));
        put("varlout.dat",
            makelog({{T0 + 4 * D + 15, 1301001, 18000}, {T0 + 4 * D + 75, 1331001, 18500}}));
    }
    void put(const std::string &name, const std::string &content) {
        std::ofstream(logs + "/" + name, std::ios::binary) << content;
    }
    std::string ledgerfile() const { return site.dir().file("cache/default/ledger"); }
    std::string body(const std::string &query) const {
        ApiAnswer a = site.get(query);
        EXPECT_EQ(a.status, 200) << query << ": " << a.body;
        return a.body;
    }
    Zone zone{"UTC"};
    ApiSiteDir site;
    std::string logs;
};

// By hand.  01/01: 60000 + 300000 bytes in 120 s (10 % and 50 %).  02/01: 40000 over the
// gap from 01/01's last record (86270 s), then 30000, 60000, 60000 (5 %, 10 %, 10 %) across
// its three files.  04/01: 50000 over the gap from 02/01, an interval over capacity, 60000.
// 05/01, the active log: 30000 over the gap from 04/01, 30000.
const char *const daytotals =
    R"({"device":"default","by":"day","qtime":60,"bandwidth":80000,"totals":[)"
    R"({"period":"01/01/2026","rx":360000,"tx":12000,"rxshare":30.00,"txshare":1.00,)"
    R"("seconds":120,"days":1,"rxpeak":50.00,"txpeak":1.00,"rxp95":50.00,"txp95":1.00},)"
    R"({"period":"02/01/2026","rx":190000,"tx":3000,"rxshare":0.02,"txshare":0.00,)"
    R"("seconds":86450,"days":1,"rxpeak":10.00,"txpeak":0.17,"rxp95":10.00,"txp95":0.17},)"
    R"({"period":"03/01/2026","rx":null,"tx":null,"rxshare":null,"txshare":null,)"
    R"("seconds":null,"days":0,"rxpeak":null,"txpeak":null,"rxp95":null,"txp95":null},)"
    R"({"period":"04/01/2026","rx":110000,"tx":2000,"rxshare":0.01,"txshare":0.00,)"
    R"("seconds":172680,"days":1,"rxpeak":10.00,"txpeak":0.17,"rxp95":10.00,"txp95":0.17},)"
    R"({"period":"05/01/2026","rx":60000,"tx":1500,"rxshare":0.01,"txshare":0.00,)"
    R"("seconds":86345,"days":1,"rxpeak":5.00,"txpeak":0.08,"rxp95":5.00,"txp95":0.08}]})"
    "\n";

TEST_F(Ledger, TotalsByDayMonthAndYear) {
    EXPECT_EQ(body("view=totals"), daytotals);
    // The same without the ledger file: computed from the logs alone.
    ApiSiteDir plain;
    std::string other = plain.device("default", settings);
    for (const auto &e : std::filesystem::directory_iterator(logs))
        std::filesystem::copy_file(e.path(), other + "/" + e.path().filename().string());
    EXPECT_EQ(plain.get("view=totals").body, daytotals);
    EXPECT_FALSE(std::filesystem::exists(plain.dir().file("cache")));

    const std::string month = R"("rx":720000,"tx":18500,"rxshare":0.02,"txshare":0.00,)"
                              R"("seconds":345595,"days":4})";
    EXPECT_EQ(body("view=totals&by=month"),
              R"({"device":"default","by":"month","qtime":60,"bandwidth":80000,"totals":[)"
              R"({"period":"01/2026",)" +
                  month + "]}\n");
    EXPECT_EQ(body("view=totals&by=year"),
              R"({"device":"default","by":"year","qtime":60,"bandwidth":80000,"totals":[)"
              R"({"period":"2026",)" +
                  month + "]}\n");
    // count reaches back from the last period; none before the first record.
    EXPECT_NE(body("view=totals&count=2").find(R"([{"period":"04/01/2026")"), std::string::npos);
    // The request's date ends the list: the days since the last record have no data.
    std::string later = site.get("view=totals&by=month&count=3", T0 + 40 * D).body;
    EXPECT_NE(later.find(R"({"period":"02/2026","rx":null,"tx":null,"rxshare":null,)"
                         R"("txshare":null,"seconds":null,"days":0}]})"),
              std::string::npos)
        << later;
    EXPECT_EQ(later.find("12/2025"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(ledgerfile()));
}

TEST_F(Ledger, TotalsCsv) {
    ApiAnswer a = site.get("view=totals&format=csv");
    EXPECT_EQ(a.status, 200);
    EXPECT_NE(a.headers.find("Content-Type: text/csv; charset=utf-8"), std::string::npos);
    EXPECT_EQ(a.body, "period,rx,tx,rxshare,txshare,seconds,days,rxpeak,txpeak,rxp95,txp95\r\n"
                      "01/01/2026,360000,12000,30.00,1.00,120,1,50.00,1.00,50.00,1.00\r\n"
                      "02/01/2026,190000,3000,0.02,0.00,86450,1,10.00,0.17,10.00,0.17\r\n"
                      "03/01/2026,,,,,,0,,,,\r\n"
                      "04/01/2026,110000,2000,0.01,0.00,172680,1,10.00,0.17,10.00,0.17\r\n"
                      "05/01/2026,60000,1500,0.01,0.00,86345,1,5.00,0.08,5.00,0.08\r\n");
    EXPECT_EQ(site.get("view=totals&by=year&format=csv").body,
              "period,rx,tx,rxshare,txshare,seconds,days\r\n"
              "2026,720000,18500,0.02,0.00,345595,4\r\n");
}

TEST_F(Ledger, BadTotalsRequests) {
    for (const char *q : {"view=totals&by=week", "view=totals&count=0", "view=totals&count=x",
                          "view=totals&count=100000", "view=totals&format=xml",
                          "view=polls&format=xml", "view=polls&date=31/02/2026",
                          "view=polls&date=2026-01-02", "view=polls&date=02/01/2026&log=active"})
        EXPECT_EQ(site.get(q).status, 400) << q;
    EXPECT_EQ(site.get("view=polls&date=03/01/2026").status, 404);
}

TEST_F(Ledger, PollsOfADateBeginWithTheCrossingInterval) {
    const std::string head = R"({"device":"default","file":"02 12026.log","date":"02/01/2026",)"
                             R"("qtime":60,"bandwidth":80000,"polls":[)";
    EXPECT_EQ(
        body("view=polls&date=02/01/2026"),
        head +
            R"({"time":1767312010,"marker":1767312010,"seconds":86270,"rx":40000,"tx":0,)"
            R"("rxshare":null,"txshare":null,"gap":true,"over":false},)"
            R"({"time":1767312070,"marker":1767312070,"seconds":60,"rx":30000,"tx":1000,)"
            R"("rxshare":5.00,"txshare":0.17,"gap":false,"over":false},)"
            R"({"time":1767312130,"marker":1767312130,"seconds":60,"rx":60000,"tx":1000,)"
            R"("rxshare":10.00,"txshare":0.17,"gap":false,"over":false},)"
            R"({"time":1767312190,"marker":1767312190,"seconds":60,"rx":60000,"tx":1000,)"
            R"("rxshare":10.00,"txshare":0.17,"gap":false,"over":false}],)"
            R"("rx":{"max":10.00,"avg":8.33,"current":10.00},"tx":{"max":0.17,"avg":0.17,"current":0.17}})"
            "\n");
    // The active log's date: its first interval comes from 04/01's last record.
    std::string active = body("view=polls&date=05/01/2026");
    EXPECT_NE(active.find(R"("file":"varlout.dat","date":"05/01/2026")"), std::string::npos);
    EXPECT_NE(active.find(R"("polls":[{"time":1767571215,"marker":1767571215,"seconds":86285,)"
                          R"("rx":30000,"tx":1000,)"),
              std::string::npos)
        << active;
    // The CSV holds the same entries.
    EXPECT_EQ(site.get("view=polls&date=02/01/2026&format=csv").body,
              "time,marker,seconds,rx,tx,rxshare,txshare,gap,over\r\n"
              "1767312010,1767312010,86270,40000,0,,,true,false\r\n"
              "1767312070,1767312070,60,30000,1000,5.00,0.17,false,false\r\n"
              "1767312130,1767312130,60,60000,1000,10.00,0.17,false,false\r\n"
              "1767312190,1767312190,60,60000,1000,10.00,0.17,false,false\r\n");
}

TEST_F(Ledger, RowsOutliveTheirDailyLog) {
    const std::string before = body("view=totals");
    const std::string metrics = body("view=metrics");
    EXPECT_NE(metrics.find("varlmon_rx_bytes_total{device=\"default\"} 720000\n"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("varlmon_tx_bytes_total{device=\"default\"} 18500\n"),
              std::string::npos);
    std::filesystem::remove(logs + "/04 12026.log");
    std::filesystem::remove(logs + "/01 12026.log");
    EXPECT_EQ(body("view=totals"), before);
    EXPECT_EQ(body("view=metrics"), metrics);
    // A rebuild redoes the days whose logs are left and keeps the others.
    const std::string text = TempDir::read(ledgerfile());
    ApiSite s = readapisite(site.dir().path());
    Device d;
    ASSERT_TRUE(loaddevice(s, "default", d));
    LedgerFile state = LedgerFile::none;
    keepledger(d, ledgerfile(), true, &state);
    EXPECT_EQ(state, LedgerFile::unchanged);
    EXPECT_EQ(TempDir::read(ledgerfile()), text);
    // Only the ledger is in its folder: no temporary file left behind.
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(site.dir().file("cache/default")))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"ledger"});
}

TEST_F(Ledger, ALogThatChangedIsReadAgainAndSoIsTheNextDay) {
    EXPECT_EQ(body("view=totals"), daytotals);
    // One more record in 04/01's log: that day gains 20000 bytes, and 05/01's first
    // interval starts from it (10000 bytes in place of 30000).  A log changed in place is
    // read again once the log directory changes (as every rollover changes it).
    put("04 12026.log", makelog({{T0 + 3 * D + 10, 600000, 16000},
                                 {T0 + 3 * D + 70, 1211001, 16000},
                                 {T0 + 3 * D + 130, 1271001, 17000},
                                 {T0 + 3 * D + 190, 1291001, 17500}}));
    EXPECT_EQ(body("view=totals"), daytotals);
    put("notes.txt", "a new file in the log directory\n");
    std::string now = body("view=totals");
    EXPECT_NE(now.find(R"({"period":"04/01/2026","rx":130000,"tx":2500,)"), std::string::npos)
        << now;
    EXPECT_NE(now.find(R"({"period":"05/01/2026","rx":40000,"tx":1000,)"), std::string::npos)
        << now;
    EXPECT_NE(TempDir::read(ledgerfile()).find("day=2026-01-04 key=80000/60/1:"),
              std::string::npos);
    EXPECT_NE(body("view=totals&by=month").find(R"("rx":720000,"tx":18500,)"), std::string::npos);
    // Other settings, other rows: a row is derived with the bandwidth and qtime it names.
    site.dir().write("devs/default/plovix.cfg",
                     "logpath=" + logs + "/\nqtime=60\nbandwidth=8000\n");
    EXPECT_NE(TempDir::read((body("view=totals"), ledgerfile())).find("key=8000/60/"),
              std::string::npos);
}

TEST_F(Ledger, ALedgerFileThatCannotBeReadOrWritten) {
    const std::string good = body("view=totals");
    const std::string text = TempDir::read(ledgerfile());
    // Lines that cannot be read (cut short, garbage, out of order) are derived again.
    std::string broken = text;
    broken.replace(broken.find("day=2026-01-02"), 14, "day=2026-13-02");
    site.dir().write("cache/default/ledger", broken + "day=2026-01-09 key=x records=1\nrubbish\n");
    EXPECT_EQ(body("view=totals"), good);
    EXPECT_EQ(TempDir::read(ledgerfile()), text);
    site.dir().write("cache/default/ledger", "not a ledger\n");
    EXPECT_EQ(body("view=totals"), good);
    EXPECT_EQ(TempDir::read(ledgerfile()), text);
    // A folder that cannot hold the ledger: the answer is computed all the same.
    std::filesystem::remove_all(site.dir().file("cache"));
    site.dir().write("cache", "a file where the folder should be");
    EXPECT_EQ(body("view=totals"), good);
}

TEST_F(Ledger, TotalsRunOnAcrossTheRollover) {
    auto total = [&](const char *dir) {
        std::string m = body("view=metrics");
        std::string key = std::string("varlmon_") + dir + "_bytes_total{device=\"default\"} ";
        std::size_t at = m.find(key);
        return at == std::string::npos
                   ? std::string()
                   : m.substr(at + key.size(), m.find('\n', at) - at - key.size());
    };
    EXPECT_EQ(total("rx"), "720000");
    // The rollover renames the active log; the terminal opens a new one, empty at first.
    std::filesystem::rename(logs + "/varlout.dat", logs + "/05 12026.log");
    put("varlout.dat", "");
    EXPECT_EQ(total("rx"), "720000");
    std::string latest = body("view=latest");
    EXPECT_NE(latest.find(R"("time":1767571275,)"), std::string::npos) << latest;
    EXPECT_NE(latest.find(R"("seconds":60,"gap":false,"over":false,"rx":{"bytes":30000,)"),
              std::string::npos)
        << latest;
    // Its first record: the interval across midnight counts at once.
    put("varlout.dat", makelog({{T0 + 5 * D + 15, 1391001, 19000}}));
    EXPECT_EQ(total("rx"), "780000");
    EXPECT_EQ(total("tx"), "19000");
    latest = body("view=latest");
    EXPECT_NE(latest.find(R"("time":1767657615,)"), std::string::npos) << latest;
    EXPECT_NE(latest.find(R"("seconds":86340,"gap":true,"over":false,"rx":{"bytes":60000,)"),
              std::string::npos)
        << latest;
    EXPECT_NE(body("view=metrics")
                  .find("varlmon_last_poll_timestamp_seconds{device=\"default\"} 1767657615\n"),
              std::string::npos);
}

// The 95th percentile as burstable billing takes it: the top 5 % of the samples passed
// over, the highest of the rest.
TEST(DayFigures, Percentile95) {
    struct Case {
        std::vector<double> samples;
        double want;
    };
    std::vector<double> hundred, twenty, twentyone;
    for (int i = 100; i >= 1; --i) // unsorted on purpose
        hundred.push_back(i);
    for (int i = 1; i <= 20; ++i)
        twenty.push_back(i);
    for (int i = 1; i <= 21; ++i)
        twentyone.push_back(i);
    const Case cases[] = {
        {{}, 0}, {{7}, 7}, {{3, 1}, 3}, {hundred, 95}, {twenty, 19}, {twentyone, 20},
    };
    for (Case c : cases)
        EXPECT_EQ(percentile95(c.samples), c.want) << c.samples.size() << " samples";
}

// The ledger text reads back into the same rows, and so the same text.
TEST(DayFigures, LedgerTextReadsBack) {
    DayRow a;
    a.day = 20454;
    a.key = "80000/60/1:2048:1767312000000000000,2:12:5";
    a.records = 712;
    a.intervals = 711;
    a.gaps = 2;
    a.over = 1;
    a.rx = 5000000000ull;
    a.tx = 17;
    a.seconds = 86290;
    a.first = 1767225612;
    a.before = LedgerRecord{true, 1767225500, 1767225500, 4294967295u, 0};
    a.last = LedgerRecord{true, 1767311990, 1767315590, 12, 34};
    a.haspeak = true;
    a.rxpeak = 100.0 / 3;
    a.txpeak = 0.1;
    a.rxp95 = 1e-9;
    a.txp95 = 0;
    DayRow b;
    b.day = 20456;
    b.key = "80000/60/1:0:1";
    const std::string text = ledgertext({a, b});
    const std::vector<DayRow> back = parseledger(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].rx, a.rx);
    EXPECT_EQ(back[0].rxpeak, a.rxpeak);
    EXPECT_EQ(back[0].last.real, a.last.real);
    EXPECT_FALSE(back[1].haspeak);
    EXPECT_FALSE(back[1].last.has);
    EXPECT_EQ(ledgertext(back), text);
}

} // namespace
