// The day ledger on genlog's logs, cut into daily logs at the program clock's midnights as
// the rollover cuts them (a record of the first 10 seconds of a day stays in the day
// before).  A week: the ledger built day by day, one rollover after the other, equals the
// one that plovapi --rebuild makes byte for byte; every day's total is the sum of that
// day's polls, and all of them together are the polls of the uncut log; deleting a daily
// log changes no total.  A year: the totals by day, month and year against a second
// reading of the same files in Python (secondreading.py), and the CSV of the totals and
// of the polls read by Python's csv module against the JSON.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "api/apifixture.h"
#include "api/apilog.h"
#include "api/realtime.h"
#include "common/dailyname.h"
#include "testutil/bin.h"
#include "testutil/process.h"
#include "testutil/text.h"
#include "testutil/zone.h"

using namespace std::chrono_literals;

namespace {

constexpr std::int64_t D = 86400;

// genlog's log with the given options, in path.
void genlog(const std::string &path, const std::vector<std::string> &options) {
    std::vector<std::string> argv{bin("genlog"), "-o", path};
    argv.insert(argv.end(), options.begin(), options.end());
    Process p(Command(argv).nokeys());
    ASSERT_EQ(p.wait(300s), 0) << p.err();
}

// The records of a log text cut at each marker line, by the day their rollover gives
// them; records whose marker the program clock never shows (the hour it skips in
// October) are left out, as the terminal never writes them.
std::map<std::int64_t, std::string> cutbyday(const std::string &log) {
    std::map<std::int64_t, std::string> days;
    std::size_t at = log.find("time=");
    while (at != std::string::npos) {
        std::size_t next = log.find("time=", at + 5);
        const std::string piece =
            log.substr(at, next == std::string::npos ? std::string::npos : next - at);
        const std::int64_t marker = std::stoll(piece.substr(5));
        if (!realreadings(std::uint32_t(marker)).empty()) days[(marker - 10) / D] += piece;
        at = next;
    }
    return days;
}

std::string dailyname(std::int64_t day) {
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
    return dailylogname(int(unsigned(ymd.day())), int(unsigned(ymd.month())), int(ymd.year()));
}

// The rx and tx of the entries of a polls or totals answer (null: -1), in order.
std::vector<std::pair<long long, long long>> bytesof(const std::string &body) {
    static const std::regex entry(R"re("rx":(null|\d+),"tx":(null|\d+),)re");
    std::vector<std::pair<long long, long long>> out;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), entry);
         it != std::sregex_iterator(); ++it)
        out.emplace_back((*it)[1] == "null" ? -1 : std::stoll((*it)[1]),
                         (*it)[2] == "null" ? -1 : std::stoll((*it)[2]));
    return out;
}

// The sums of the polls of a polls answer, the intervals over capacity left out.
std::pair<long long, long long> pollsums(const std::string &body) {
    static const std::regex entry(R"re("rx":(\d+),"tx":(\d+),[^}]*"over":(true|false)\})re");
    std::pair<long long, long long> sum{0, 0};
    for (auto it = std::sregex_iterator(body.begin(), body.end(), entry);
         it != std::sregex_iterator(); ++it)
        if ((*it)[3] == "false") {
            sum.first += std::stoll((*it)[1]);
            sum.second += std::stoll((*it)[2]);
        }
    return sum;
}

std::string metric(const std::string &metrics, const std::string &name, const std::string &dev) {
    std::string key = name + "{device=\"" + dev + "\"} ";
    std::size_t at = metrics.find(key);
    if (at == std::string::npos) return "";
    at += key.size();
    return metrics.substr(at, metrics.find('\n', at) - at);
}

// The day rows of a ledger text (the lines that the state and sums of the log directory
// do not change).
std::string rowsof(const std::string &ledger) {
    std::string rows;
    for (std::size_t at = ledger.find("\nday="); at != std::string::npos;
         at = ledger.find("\nday=", at + 1))
        rows += ledger.substr(at + 1, ledger.find('\n', at + 1) - at);
    return rows;
}

int python(const std::vector<std::string> &args, std::string &out) {
    std::vector<std::string> argv{"/usr/bin/python3",
                                  std::string(VARLMON_SRC) + "/tests/api/secondreading.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    Process p(Command(argv).nokeys());
    int rc = p.wait(300s);
    out = p.out() + p.err();
    return rc;
}

class LedgerLogs : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!built("genlog") || !built("plovapi"))
            GTEST_SKIP() << "genlog and plovapi are not built";
        std::filesystem::create_directories(site.dir().file("cache"));
    }
    std::string body(const std::string &query) {
        ApiAnswer a = site.get(query);
        EXPECT_EQ(a.status, 200) << query << ": " << a.body;
        return a.body;
    }
    void put(const std::string &logs, const std::string &name, const std::string &text) {
        site.dir().write(logs.substr(site.dir().path().size() + 1) + "/" + name, text);
    }
    Zone zone{"UTC"};
    ApiSiteDir site{"devices=devs\ncachedir=cache\n"};
};

TEST_F(LedgerLogs, AWeekDayByDayAndRebuilt) {
    const std::string logs = site.device("default", "qtime=120\nbandwidth=64000\n");
    const std::string whole = site.device("whole", "qtime=120\nbandwidth=64000\n");
    // Counters that wrap early, and a restart of the device.
    genlog(whole + "/varlout.dat", {"--days", "8", "--wrap", "--restarts", "1"});
    const std::map<std::int64_t, std::string> days =
        cutbyday(TempDir::read(whole + "/varlout.dat"));
    ASSERT_EQ(days.size(), 8u);

    // Day after day: yesterday's log gets its daily name, today's is the active log.
    std::vector<std::int64_t> order;
    for (const auto &[day, text] : days)
        order.push_back(day);
    put(logs, "varlout.dat", days.at(order[0]));
    body("view=totals");
    for (std::size_t i = 1; i < order.size(); ++i) {
        std::filesystem::rename(logs + "/varlout.dat", logs + "/" + dailyname(order[i - 1]));
        put(logs, "varlout.dat", days.at(order[i]));
        EXPECT_NE(metric(body("view=metrics"), "varlmon_rx_bytes_total", "default"), "");
    }
    const std::string ledger = TempDir::read(site.dir().file("cache/default/ledger"));
    ASSERT_EQ(count(ledger, "\nday="), 7u) << ledger;

    Process rebuild(Command({bin("plovapi"), "--rebuild", "default"})
                        .in(site.dir().path())
                        .nokeys()
                        .with({"TZ=UTC"}));
    ASSERT_EQ(rebuild.wait(120s), 0) << rebuild.err();
    EXPECT_EQ(rebuild.out(), "plovapi: ./cache/default/ledger: 7 days\n");
    EXPECT_EQ(TempDir::read(site.dir().file("cache/default/ledger")), ledger);

    // Every day's total is the sum of that day's polls (its first interval included).
    const std::string totals = body("view=totals&count=8");
    const auto daytotals = bytesof(totals);
    ASSERT_EQ(daytotals.size(), 8u) << totals;
    long long rx = 0, tx = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const auto polls = pollsums(body("view=polls&date=" + datetext(order[i])));
        EXPECT_EQ(daytotals[i].first, polls.first) << datetext(order[i]);
        EXPECT_EQ(daytotals[i].second, polls.second) << datetext(order[i]);
        rx += polls.first;
        tx += polls.second;
    }
    // All days together: the polls of the uncut log, and the metrics.
    const auto all = pollsums(body("view=polls&device=whole"));
    EXPECT_EQ(rx, all.first);
    EXPECT_EQ(tx, all.second);
    const std::string metrics = body("view=metrics");
    EXPECT_EQ(metric(metrics, "varlmon_rx_bytes_total", "default"), std::to_string(rx));
    EXPECT_EQ(metric(metrics, "varlmon_tx_bytes_total", "default"), std::to_string(tx));
    EXPECT_EQ(metric(metrics, "varlmon_rx_bytes_total", "whole"), std::to_string(rx));

    // A daily log deleted (the clean-up after 180 days): no total changes.
    std::filesystem::remove(logs + "/" + dailyname(order[2]));
    std::filesystem::remove(logs + "/" + dailyname(order[0]));
    EXPECT_EQ(body("view=totals&count=8"), totals);
    EXPECT_EQ(rowsof(TempDir::read(site.dir().file("cache/default/ledger"))), rowsof(ledger));
    EXPECT_EQ(metric(body("view=metrics"), "varlmon_rx_bytes_total", "default"),
              std::to_string(rx));
    ASSERT_EQ(
        Process(Command({bin("plovapi"), "--rebuild", "default"}).in(site.dir().path()).nokeys())
            .wait(120s),
        0);
    EXPECT_EQ(rowsof(TempDir::read(site.dir().file("cache/default/ledger"))), rowsof(ledger));
    EXPECT_EQ(body("view=totals&count=8"), totals);
    // The day after a deleted log still begins with the interval from that day's last
    // record, which the ledger keeps.
    for (std::size_t i : {1u, 3u})
        EXPECT_EQ(pollsums(body("view=polls&date=" + datetext(order[i]))), daytotals[i])
            << datetext(order[i]);
}

TEST_F(LedgerLogs, AYearByMonthAndYearAgainstASecondReading) {
    if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
    const std::string logs = site.device("default", "qtime=1200\nbandwidth=64000\n");
    genlog(site.dir().file("year.dat"), {"--days", "365", "--interval", "1200", "--wrap"});
    const std::map<std::int64_t, std::string> days =
        cutbyday(TempDir::read(site.dir().file("year.dat")));
    ASSERT_EQ(days.size(), 365u);
    for (auto it = days.begin(); it != days.end(); ++it)
        put(logs, std::next(it) == days.end() ? "varlout.dat" : dailyname(it->first), it->second);

    std::map<std::string, std::string> answers;
    for (const char *q : {"by=day&count=400", "by=month&count=12", "by=year"}) {
        answers[q] = body(std::string("view=totals&") + q);
        site.dir().write(std::string(q).substr(3, 3) + ".json", answers[q]);
    }
    EXPECT_EQ(count(answers["by=month&count=12"], "\"period\""), 12u);
    std::string out;
    EXPECT_EQ(python({"sums", logs, "varlout.dat", site.dir().file("day.json"),
                      site.dir().file("mon.json"), site.dir().file("yea.json")},
                     out),
              0)
        << out;

    // The CSV of the same answers, and of a day's polls, read by the csv module.
    for (const std::string q : {"view=totals&by=day&count=400", "view=totals&by=month",
                                "view=polls&date=25/10/2026", "view=polls&date=05/04/2026"}) {
        SCOPED_TRACE(q);
        site.dir().write("a.json", body(q));
        site.dir().write("a.csv", body(q + "&format=csv"));
        EXPECT_EQ(python({"csv", site.dir().file("a.csv"), site.dir().file("a.json"),
                          q.find("totals") != std::string::npos ? "totals" : "polls"},
                         out),
                  0)
            << out;
    }
}

} // namespace
