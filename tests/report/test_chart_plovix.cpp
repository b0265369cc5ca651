// The chart branches through the whole program: build/bin/plovix run as a CGI program in
// a temporary working directory on logs written like the terminal's, the GIF it leaves
// read back with gd.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "report/histfile.h"
#include "test_chartutil.h"
#include "testutil/base64.h"
#include "testutil/capacitylog.h"
#include "testutil/logfixture.h"

namespace {

const std::string imageline = "<center><img src=\"/images/plovixout.gif\" border=0></center>";

// What the CGI program prog writes for query, run in the folder cwd (in UTC).
std::string cgi(const char *prog, const std::string &cwd, const std::string &query) {
    TempDir io;
    std::string outpath = io.file("out");
    std::string bin = std::string(VARLMON_BIN) + "/" + prog;
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || dup2(o, 1) < 0 || chdir(cwd.c_str()) != 0) _exit(127);
        setenv("QUERY_STRING", query.c_str(), 1);
        setenv("TZ", "UTC", 1);
        execl(bin.c_str(), prog, static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << prog << " " << status;
    return TempDir::read(outpath);
}

// The page plovix writes for query in dir.
std::string plovix(const TempDir &dir, const std::string &query) {
    return cgi("plovix", dir.path(), query);
}

bool hasline(const std::string &page, const std::string &line) {
    return page.find(line + "</body></html>") != std::string::npos;
}

constexpr std::uint32_t noon = 915192000; // Fri Jan 01 12:00:00 1999 UTC

} // namespace

TEST(ChartProgram, LoadChartFromTheStatisticsLog) {
    TempDir dir;
    dir.write("varlout.dat", makelog({{noon, 1000, 5000},
                                      {noon + 120, 481000, 5000},
                                      {noon + 240, 481000, 965000},
                                      {noon + 360, 484556, 965000}}));
    for (const char *action : {"rxloaddyn", "txloaddyn"}) {
        std::string page = plovix(dir, std::string("action=") + action + "&activelog=on");
        EXPECT_TRUE(hasline(page, imageline)) << page;
        Gif gif(dir.file("plovixout.gif"));
        ASSERT_NE(gif.image(), nullptr) << action;
        EXPECT_EQ(gif.width(), 350);
        const bool rx = std::string(action) == "rxloaddyn";
        EXPECT_EQ(gif.countcolumn(20, 0, 299, Red), rx ? 135 : 0) << action;
        EXPECT_EQ(gif.countcolumn(21, 0, 299, Red), rx ? 0 : 270) << action;
        EXPECT_EQ(gif.countcolumn(22, 0, 299, Red), rx ? 1 : 0) << action;
        EXPECT_EQ(gif.countcolumn(23, 0, 299, Red), 0) << action;
    }
}

TEST(ChartProgram, SummaryChartFromTheSumFile) {
    TempDir dir;
    dir.write("sumout.dat", makesumfile({{noon, 0, 0},
                                         {noon + 86400, 69120000, 6912000},
                                         {noon + 172800, 138240000, 13824000}}));
    std::string page = plovix(dir, "action=sumtotalload&days=3&dates=on");
    EXPECT_TRUE(hasline(page, imageline)) << page;
    Gif gif(dir.file("plovixout.gif"));
    ASSERT_NE(gif.image(), nullptr);
    EXPECT_EQ(gif.width(), 400);
    // 10 % received (27 pixels above y = 288), 1 % transmitted (2 pixels).
    EXPECT_EQ(gif.countcolumn(90, 0, 299, Red), 28);
    EXPECT_EQ(gif.countcolumn(170, 0, 299, Yellow), 3);
}

// A daily log with a 23-hour hole (the terminal was not running): the row across the
// hole stays in the history, and the chart shows a gap mark instead of a column.
TEST(ChartProgram, A23HourHoleIsAGap) {
    TempDir dir;
    std::vector<LogPoll> polls;
    std::uint32_t t = noon - 43200, rx = 1000;
    for (int i = 0; i < 6; ++i, t += 121, rx += 480000)
        polls.push_back({t, rx, 0});
    t += 82800 - 121;
    for (int i = 0; i < 4; ++i, t += 121, rx += 480000)
        polls.push_back({t, rx, 0});
    dir.write("varlout.dat", makelog(polls));
    std::string page = plovix(dir, "action=rxloaddyn&activelog=on");
    EXPECT_TRUE(hasline(page, imageline)) << page;
    std::vector<std::string> rows;
    {
        std::string hist = TempDir::read(dir.file(histname));
        for (std::size_t at = 0, nl; (nl = hist.find('\n', at)) != std::string::npos; at = nl + 1)
            rows.push_back(hist.substr(at, nl - at));
    }
    ASSERT_EQ(rows.size(), polls.size() - 1);
    EXPECT_EQ(rows[5],
              std::to_string(polls[6].time) + " " + std::to_string(polls[6].rx) + " 480000 0 0");
    Gif gif(dir.file("plovixout.gif"));
    ASSERT_NE(gif.image(), nullptr);
    EXPECT_EQ(gif.width(), 350);
    for (int i = 0; i < int(rows.size()); ++i) {
        const bool hole = i == 5;
        // 480000 bytes in 121 s of 8000 bytes each: 133 pixels.
        EXPECT_EQ(gif.countcolumn(20 + i, 0, 281, Red), hole ? 0 : 133) << "row " << i;
        EXPECT_EQ(gif.countcolumn(20 + i, 282, 288, Yellow), hole ? 7 : 0) << "row " << i;
    }
}

// The capacity rule through the program: plovix.cfg's bandwidth and qtime reach the chart,
// every interval over the capacity is a mark in the Rx chart, and histout.dat keeps its
// row with the bytes the counter rule gave.
TEST(ChartProgram, AnIntervalOverTheCapacityIsAMarkAndKeepsItsRow) {
    TempDir dir;
    dir.write("plovix.cfg", "qtime=" + std::to_string(capacityqtime) +
                                "\nbandwidth=" + std::to_string(capacitybandwidth) + "\n");
    const std::vector<LogPoll> polls = capacitypolls(noon);
    dir.write("varlout.dat", makelog(polls));
    std::string page = plovix(dir, "action=rxloaddyn&activelog=on");
    EXPECT_TRUE(hasline(page, imageline)) << page;
    std::string want;
    for (std::size_t i = 0; i < capacitysteps.size(); ++i) {
        const LogPoll &p = polls[i + 1];
        want += std::to_string(p.time) + " " + std::to_string(p.rx) + " " +
                std::to_string(capacitysteps[i].rx) + " " + std::to_string(p.tx) + " " +
                std::to_string(p.tx - polls[i].tx) + "\n";
    }
    EXPECT_EQ(TempDir::read(dir.file(histname)), want);
    Gif gif(dir.file("plovixout.gif"));
    ASSERT_NE(gif.image(), nullptr);
    for (std::size_t i = 0; i < capacitysteps.size(); ++i) {
        const CapacityStep &s = capacitysteps[i];
        const int x = 20 + int(i);
        EXPECT_EQ(gif.countcolumn(x, 0, 281, Red), s.rxheight) << s.why;
        EXPECT_EQ(gif.countcolumn(x, 282, 288, Yellow), s.gap || s.over ? 7 : 0) << s.why;
    }
}

// imagemode=inline: the page holds the chart it drew, the same bytes as the file it
// still writes; imagemode=file (and no setting) keeps the image line naming the file.
TEST(ChartProgram, ImageModeInlinePutsTheChartIntoThePage) {
    struct Case {
        const char *cfg;
        bool inlined;
    } cases[] = {{"imagemode=inline\r\n", true},
                 {"imagemode=file\r\n", false},
                 {"", false},
                 {"imagemode=Inline\r\n", false}};
    for (const Case &c : cases) {
        TempDir dir;
        dir.write("plovix.cfg", c.cfg);
        std::vector<LogPoll> polls;
        for (std::uint32_t i = 0; i < 400; ++i)
            polls.push_back({noon + 121 * i, 1000 + 4000 * i, 0});
        dir.write("varlout.dat", makelog(polls));
        std::string page = plovix(dir, "action=rxloaddyn&activelog=on");
        std::string file = TempDir::read(dir.file("plovixout.gif"));
        ASSERT_FALSE(file.empty()) << c.cfg;
        std::string gif = inlinegif(page);
        if (!c.inlined) {
            EXPECT_TRUE(hasline(page, imageline)) << c.cfg << page;
            EXPECT_EQ(gif, "") << c.cfg;
            continue;
        }
        EXPECT_EQ(page.find(imageline), std::string::npos);
        EXPECT_NE(page.find("<center><img src=\"data:image/gif;base64,"), std::string::npos);
        EXPECT_NE(page.find("\" border=0></center></body></html>"), std::string::npos);
        ASSERT_EQ(gif, file) << "the page's chart is the file's";
        Gif drawn(dir.file("plovixout.gif"));
        EXPECT_EQ(drawn.width(), 399 + 30);
    }
}

// The summary through the program: a 2048000 bit/s channel, and a sum file without a
// record for one night.
TEST(ChartProgram, SummaryFollowsTheBandwidthAndTheDays) {
    struct Case {
        const char *what, *cfg;
        std::vector<LogPoll> days;
        int rxpixels, txpixels; // bar pixels, the foot included: 10 % is 28
    } cases[] = {
        {"2048000 bit/s",
         "bandwidth=2048000\r\n",
         {{noon, 0, 0}, {noon + 86400, 2211840000u, 221184000}},
         28,
         3},
        {"a missing day",
         "",
         {{noon, 0, 0},
          {noon + 86400, 69120000, 6912000},
          {noon + 3 * 86400, 207360000, 20736000},
          {noon + 4 * 86400, 276480000, 27648000}},
         28,
         3},
    };
    for (const Case &c : cases) {
        TempDir dir;
        dir.write("plovix.cfg", c.cfg);
        dir.write("sumout.dat", makesumfile(c.days));
        std::string page =
            plovix(dir, "action=sumtotalload&days=" + std::to_string(c.days.size()) + "&dates=on");
        EXPECT_TRUE(hasline(page, imageline)) << c.what << page;
        Gif gif(dir.file("plovixout.gif"));
        ASSERT_NE(gif.image(), nullptr) << c.what;
        EXPECT_EQ(gif.countcolumn(90, 0, 299, Red), c.rxpixels) << c.what;
        EXPECT_EQ(gif.countcolumn(170, 0, 299, Yellow), c.txpixels) << c.what;
    }
}

TEST(ChartProgram, PointQueryNeverMatchesTheFirstPollRecord) {
    // The first record of a log gives no history row, so it cannot answer.
    struct Case {
        const char *time;
        bool answered;
    } cases[] = {{"12:00", false}, {"14:00", true}};
    TempDir dir;
    dir.write("varlout.dat", makelog({{noon, 10, 20}, {noon + 7200, 30, 40}}));
    for (const Case &c : cases) {
        std::string page = plovix(dir, std::string("action=totalload&activelog=on&time=") + c.time);
        const std::string text = "<p>Morvesa VARL-IP Summary Statistics:<br><br>"
                                 "Time: Fri Jan 01 14:00:00 1999<br>Rx Bytes: 30<br>"
                                 "Tx Bytes: 40</p>";
        EXPECT_EQ(hasline(page, text), c.answered) << c.time << page;
    }
}

// An image file that cannot be written: file mode says so instead of the image line;
// inline mode still shows the chart, which the page holds.
TEST(ChartProgram, UnwritableImageIsSaidOnThePage) {
    for (const char *mode : {"file", "inline"}) {
        TempDir dir;
        dir.write("plovix.cfg",
                  std::string("outpath=nodir/plovixout.gif\r\nimagemode=") + mode + "\r\n");
        dir.write("varlout.dat", makelog({{noon, 0, 0}, {noon + 120, 480000, 0}}));
        std::string page = plovix(dir, "action=rxloaddyn&activelog=on");
        if (std::string(mode) == "file") {
            EXPECT_TRUE(hasline(page, "<p>The chart image cannot be written !</p>")) << page;
            EXPECT_EQ(page.find("<img"), std::string::npos) << page;
            continue;
        }
        EXPECT_EQ(page.find("cannot be written"), std::string::npos) << page;
        std::string gif = inlinegif(page);
        ASSERT_FALSE(gif.empty()) << page;
        gdImagePtr im = gdImageCreateFromGifPtr(int(gif.size()), gif.data());
        ASSERT_NE(im, nullptr);
        EXPECT_EQ(gdImageSX(im), 350);
        EXPECT_EQ(gdImageSY(im), 300);
        gdImageDestroy(im);
    }
}

TEST(ChartProgram, TheImageAddressIsEscapedOnThePage) {
    TempDir dir;
    dir.write("plovix.cfg", "outvirtpath=/img/a\"b<c>&'.gif\r\n");
    dir.write("varlout.dat", makelog({{noon, 1000, 5000}, {noon + 120, 481000, 5000}}));
    std::string page = plovix(dir, "action=rxloaddyn&activelog=on");
    EXPECT_TRUE(hasline(page, "<center><img src=\"/img/a&quot;b&lt;c&gt;&amp;&#39;.gif\" "
                              "border=0></center>"))
        << page;
}

namespace {

// One interval of view=polls as the JSON interface reads it.
struct JsonPoll {
    std::int64_t seconds;
    std::uint32_t rx, tx;
    bool gap, over;
};

std::vector<JsonPoll> jsonpolls(const std::string &body) {
    static const std::regex entry(
        R"(\{"time":\d+,"marker":\d+,"seconds":(-?\d+),"rx":(\d+),"tx":(\d+),[^{}]*\})");
    std::vector<JsonPoll> out;
    for (std::sregex_iterator m(body.begin(), body.end(), entry), end; m != end; ++m) {
        const std::string e = m->str();
        out.push_back({std::stoll((*m)[1]), std::uint32_t(std::stoul((*m)[2])),
                       std::uint32_t(std::stoul((*m)[3])),
                       e.find("\"gap\":true") != std::string::npos,
                       e.find("\"over\":true") != std::string::npos});
    }
    return out;
}

} // namespace

// The load chart against the JSON interface on the same log: for every interval that
// view=polls lists, the chart's column is floor(bytes x 270 / hitsmax) pixels, at most
// 270, where hitsmax is (bandwidth / 8, truncated) x the interval's own seconds, not
// qtime's; a gap has no column.  Polls come every qtime + 1 seconds, so a chart measured
// against qtime would stand a sixth too high at qtime 5.
TEST(ChartProgram, EachColumnIsItsBytesAgainstItsOwnSeconds) {
    struct Interval {
        std::int64_t seconds;
        double rx, tx; // share of what the channel carries in those seconds
    };
    struct Case {
        const char *what;
        std::int32_t qtime, bandwidth;
        std::vector<Interval> intervals;
    } cases[] = {
        {"qtime 5",
         5,
         64000,
         {{6, 0.5, 0.25}, {6, 1.0, 0.0}, {6, 5.0 / 6, 0.999}, {6, 0.1, 1.05}, {6, 0.0, 0.5}}},
        {"qtime 60, 2048000 bit/s",
         60,
         2048000,
         {{61, 0.5, 0.9}, {61, 60.0 / 61, 0.01}, {61, 1.0, 0.333}, {61, 0.02, 0.75}}},
        {"qtime 120",
         120,
         64000,
         {{121, 0.5, 0.5}, {121, 120.0 / 121, 1.0}, {121, 0.0137, 0.6}, {121, 0.75, 0.004}}},
        {"irregular intervals at qtime 120",
         120,
         64000,
         {{121, 0.5, 0.5},
          {60, 0.5, 0.9},
          {1, 0.5, 0.25},
          {239, 0.5, 0.125},
          {240, 0.99, 0.5},
          {241, 0.5, 0.5}, // a gap: more than 2 x qtime
          {119, 0.3, 0.7},
          {7200, 0.01, 0.01}, // the terminal was not polling
          {121, 0.5, 1.5},    // over: more than the channel carries in 122 s
          {122, 0.66, 0.2}}},
        {"irregular intervals at qtime 5, 1000 bit/s",
         5,
         1000,
         {{6, 0.5, 0.5}, {10, 0.5, 0.5}, {3, 0.9, 0.1}, {11, 0.5, 0.5}, {5, 0.37, 0.81}}},
    };
    for (const Case &c : cases) {
        TempDir site;
        site.write("plovapi.cfg", "devices=devs\n");
        std::filesystem::create_directories(site.file("devs/dev"));
        std::filesystem::create_directories(site.file("logs"));
        site.write("devs/dev/plovix.cfg",
                   "logpath=" + site.file("logs") + "/\r\nqtime=" + std::to_string(c.qtime) +
                       "\r\nbandwidth=" + std::to_string(c.bandwidth) + "\r\n");
        const std::uint32_t persecond = std::uint32_t(c.bandwidth / 8);
        std::vector<LogPoll> polls{{noon, 1000, 2000}};
        for (const Interval &i : c.intervals) {
            const double capacity = double(persecond) * double(i.seconds);
            const LogPoll &p = polls.back();
            polls.push_back({p.time + std::uint32_t(i.seconds),
                             p.rx + std::uint32_t(capacity * i.rx),
                             p.tx + std::uint32_t(capacity * i.tx)});
        }
        site.write("logs/varlout.dat", makelog(polls));

        const std::string body = cgi("plovapi", site.path(), "view=polls&log=active&device=dev");
        const std::vector<JsonPoll> json = jsonpolls(body);
        ASSERT_EQ(json.size(), c.intervals.size()) << c.what << body;
        for (const char *action : {"rxloaddyn", "txloaddyn"}) {
            const bool rx = std::string(action) == "rxloaddyn";
            std::string page = cgi("plovix", site.file("devs/dev"),
                                   std::string("action=") + action + "&activelog=on");
            ASSERT_TRUE(hasline(page, imageline)) << c.what << page;
            Gif gif(site.file("devs/dev/plovixout.gif"));
            ASSERT_NE(gif.image(), nullptr) << c.what;
            for (std::size_t i = 0; i < json.size(); ++i) {
                const JsonPoll &j = json[i];
                const std::string where = std::string(c.what) + ", " + action + ", interval " +
                                          std::to_string(i) + " of " + std::to_string(j.seconds) +
                                          " s";
                ASSERT_EQ(j.seconds, c.intervals[i].seconds) << where;
                // The JSON read the bytes written, and says over where they pass the
                // channel's seconds and one more.
                ASSERT_EQ(j.rx, polls[i + 1].rx - polls[i].rx) << where;
                ASSERT_EQ(j.tx, polls[i + 1].tx - polls[i].tx) << where;
                const std::uint64_t room = std::uint64_t(persecond) * std::uint64_t(j.seconds + 1);
                ASSERT_EQ(j.over, j.rx > room || j.tx > room) << where;
                const std::uint64_t bytes = rx ? j.rx : j.tx;
                const std::uint64_t hitsmax = std::uint64_t(persecond) * std::uint64_t(j.seconds);
                const int want =
                    j.gap || j.over ? 0 : int(std::min<std::uint64_t>(270, bytes * 270 / hitsmax));
                const int x = 20 + int(i);
                EXPECT_EQ(gif.countcolumn(x, 0, 281, Red), want) << where;
                EXPECT_EQ(gif.countcolumn(x, 281 - want, 280, Red), want)
                    << where << ": a solid column on y = 280";
                EXPECT_EQ(gif.countcolumn(x, 282, 288, Yellow), j.gap || j.over ? 7 : 0) << where;
            }
            EXPECT_EQ(gif.countcolumn(20 + int(json.size()), 0, 281, Red), 0) << c.what;
        }
    }
}
