// The whole report program: build/bin/plovix run as a CGI program in a temporary working
// directory with QUERY_STRING, a small "plovix.cfg" and logs written like the terminal's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "plovixpage.h"
#include "testutil/bin.h"
#include "testutil/logfixture.h"
#include "testutil/process.h"
#include "testutil/tempdir.h"
#include "testutil/wait.h"

namespace {

using namespace plovixpage;

struct Result {
    std::string out, err;
    int status = -1;
};

// plovix started in dir with QUERY_STRING set to query (unset when there is none); its
// standard output and error go to files in a directory of their own, as a web server
// takes them.
class Plovix {
  public:
    Plovix(const TempDir &dir, const std::optional<std::string> &query)
        : proc_(command(dir, query)) {}
    bool running() { return proc_.running(); }
    pid_t pid() const { return proc_.pid(); }
    Result wait() {
        Result r;
        r.status = proc_.wait();
        r.out = TempDir::read(io_.file("out"));
        r.err = TempDir::read(io_.file("err"));
        return r;
    }

  private:
    Command command(const TempDir &dir, const std::optional<std::string> &query) const {
        Command c({bin("plovix")});
        c.in(dir.path()).nokeys().tofiles(io_.file("out"), io_.file("err"));
        if (query) c.with({"QUERY_STRING=" + *query});
        return c;
    }
    TempDir io_;
    Process proc_;
};

Result plovix(const TempDir &dir, const std::optional<std::string> &query) {
    Result r = Plovix(dir, query).wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, ""); // never anything on standard error
    return r;
}

// The names in dir, sorted (hidden ones too).
std::vector<std::string> filesin(const TempDir &dir) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// What the page of a request holds when it did its work.
std::string workline(const std::string &query) {
    return query.find("totalload") != std::string::npos ? "Rx Bytes:" : "data:image/gif;base64,";
}

// The page of a chart request: the frame is exact, the chart's own line is left to the
// chart branch.
void expectchartpage(const std::string &page, const std::string &before) {
    ASSERT_GE(page.size(), before.size() + tail.size()) << page;
    EXPECT_EQ(page.substr(0, before.size()), before);
    EXPECT_EQ(page.substr(page.size() - tail.size()), tail);
    EXPECT_EQ(page.find(tail), page.size() - tail.size()) << "page ends once";
    EXPECT_EQ(page.find("<p>", before.size()), std::string::npos) << page;
}

TEST(Plovix, NoQueryNoSettingsNoLog) {
    TempDir dir;
    Result r = plovix(dir, std::nullopt);
    EXPECT_EQ(r.out, head + logline("varlout.dat") + "<p>Access denided !</p>" + tail);
    EXPECT_FALSE(std::filesystem::exists(dir.file("histout.dat")));
}

TEST(Plovix, ScansTheStatisticsLog) {
    TempDir dir;
    dir.write("plovix.cfg", "qtime=120\r\nbandwidth=64007\r\n");
    dir.write("varlout.dat", makelog(polls({5000, 1000, 1500, 6000})));
    Result r = plovix(dir, "action=rxloaddyn&vgrid=on&hgrid=on&activelog=on");
    expectchartpage(r.out, head + logline("varlout.dat", 64007));
    // The counter read is the amount after a restart.
    EXPECT_EQ(TempDir::read(dir.file("histout.dat")), "915148921 1000 1000 1100 1100\n"
                                                      "915149042 1500 500 1600 500\n"
                                                      "915149163 6000 4500 6100 4500\n");
}

TEST(Plovix, DailyLogNamesKeepTheirSpace) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("logs"));
    dir.write("plovix.cfg", "logpath=logs/\r\n");
    dir.write("logs/05 11999.log", makelog(polls({1000, 1600})));
    for (const char *q :
         {"logfile=05+11999.log", "logfile=05%2011999.log&action=totalload&time=12:00",
          "action=totalload&time=23:00&logfile=05 11999.log"}) {
        std::filesystem::remove(dir.file("histout.dat"));
        Result r = plovix(dir, std::string(q));
        if (std::string(q).find("totalload") != std::string::npos) {
            // No row near the asked time: the point query adds nothing.
            EXPECT_EQ(r.out, head + logline("logs/05 11999.log") + tail) << q;
        } else {
            expectchartpage(r.out, head + logline("logs/05 11999.log"));
        }
        EXPECT_EQ(TempDir::read(dir.file("histout.dat")), "915148921 1600 600 1700 600\n") << q;
    }
}

TEST(Plovix, ALogfileMustBeAPlainName) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("logs"));
    dir.write("plovix.cfg", "logpath=logs/\r\n");
    dir.write("varlout.dat", makelog(polls({1, 2})));
    dir.write("logs/varlout.dat", makelog(polls({1, 2})));
    struct L {
        const char *query, *shown;
    };
    for (const L &c : std::initializer_list<L>{
             {"logfile=../varlout.dat", "logs/../varlout.dat"},
             {"logfile=%2Fetc%2Fpasswd", "/etc/passwd"},
             {"logfile=logs%5Cvarlout.dat", "logs\\varlout.dat"},
             {"logfile=..", "logs/.."},
             {"logfile=.", "logs/."},
             // Shown names are escaped; a missing file is refused the same way.
             {"logfile=a<b>\"'%26c", "logs/a&lt;b&gt;&quot;&#39;"},
         }) {
        Result r = plovix(dir, std::string(c.query));
        EXPECT_EQ(r.out, head + logline(c.shown) + "<p>Access denided !</p>" + tail) << c.query;
        EXPECT_FALSE(std::filesystem::exists(dir.file("histout.dat"))) << c.query;
    }
}

TEST(Plovix, ActivelogWinsOverLogfile) {
    TempDir dir;
    dir.write("plovix.cfg", "logname=a&b.dat\r\n");
    dir.write("a&b.dat", makelog(polls({10, 20})));
    Result r = plovix(dir, "activelog=&logfile=../x&action=totalload&time=12:00");
    EXPECT_EQ(r.out, head + logline("a&amp;b.dat") + tail);
    EXPECT_EQ(TempDir::read(dir.file("histout.dat")), "915148921 20 10 120 10\n");
}

TEST(Plovix, AScanPathThatIsADirectory) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("adir"));
    dir.write("plovix.cfg", "logname=adir\r\n");
    Result r = plovix(dir, "");
    EXPECT_EQ(r.out, head + logline("adir") + "<p>Access denided !</p>" + tail);
    EXPECT_FALSE(std::filesystem::exists(dir.file("histout.dat")));
}

TEST(Plovix, AScanPathWithoutReadPermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads files without read permission";
    TempDir dir;
    dir.write("plovix.cfg", "logname=locked.dat\r\n");
    dir.write("locked.dat", makelog(polls({1, 2})));
    chmod(dir.file("locked.dat").c_str(), 0);
    Result r = plovix(dir, "");
    EXPECT_EQ(r.out, head + logline("locked.dat") + "<p>Access denided !</p>" + tail);
}

TEST(Plovix, AHistoryFileThatCannotBeWritten) {
    TempDir dir;
    dir.write("varlout.dat", makelog(polls({1, 2, 3})));
    std::filesystem::create_directories(dir.file("histout.dat/keep"));
    Result r = plovix(dir, "action=rxloaddyn");
    EXPECT_EQ(r.out,
              head + logline("varlout.dat") + "<p>The history file cannot be written !</p>" + tail);
    EXPECT_EQ(filesin(dir), (std::vector<std::string>{"histout.dat", "varlout.dat"}));
}

TEST(Plovix, NoUsableRecordIsNotFound) {
    TempDir dir;
    dir.write("varlout.dat", logprompt + "sh dev wan/WAN01\r\n" + logprompt);
    Result r = plovix(dir, "action=rxloaddyn");
    EXPECT_EQ(r.out,
              head + logline("varlout.dat") + "<p>The entered date is not found !</p>" + tail);
    EXPECT_EQ(TempDir::read(dir.file("histout.dat")), "");
}

std::string queryline(int n, const std::string &day) {
    return "<p>Query: Morvesa VARL-IP Summary Statistics for " + std::to_string(n) +
           " days since " + day + "</p>";
}

TEST(Plovix, SumMode) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("logs"));
    dir.write("plovix.cfg", "logpath=logs/\r\nsumname=sum.dat\r\n");
    dir.write("logs/sum.dat", makesumfile(days(10)));
    Result r = plovix(dir, "action=sumtotalload&days=3&datefrom=05/01/1999&logfile=../x&hgrid=");
    expectchartpage(r.out, head + queryline(3, "05 Jan 1999") + logline("logs/sum.dat"));
    EXPECT_EQ(TempDir::read(dir.file("histout.dat")), "915580680 4000000 12000000\n"
                                                      "915667080 5000000 15000000\n"
                                                      "915753480 6000000 18000000\n");

    // One row left from the start day: no chart.
    r = plovix(dir, "action=sumtotalload&days=3&datefrom=10/01/1999");
    EXPECT_EQ(r.out, head + queryline(3, "10 Jan 1999") + logline("logs/sum.dat") + tail);
    EXPECT_EQ(TempDir::read(dir.file("histout.dat")), "916012680 9000000 27000000\n");

    // A month outside 1 to 12 names no day of any record.
    r = plovix(dir, "action=sumtotalload&days=3&datefrom=05/13/1999");
    EXPECT_EQ(r.out, head + queryline(3, "05 ?? 1999") + logline("logs/sum.dat") +
                         "<p>The entered date is not found !</p>" + tail);
}

TEST(Plovix, SumModeWithOneDayOrLess) {
    TempDir dir;
    dir.write("sumout.dat", makesumfile(days(3)));
    for (const char *q : {"action=sumtotalload&days=1&datefrom=01/01/1999",
                          "action=sumtotalload&days=&datefrom=01/01/1999",
                          "action=sumtotalload&days=-4&datefrom=01/01/1999"}) {
        Result r = plovix(dir, std::string(q));
        std::string n = std::string(q).find("-4") != std::string::npos    ? "-4"
                        : std::string(q).find("=1&") != std::string::npos ? "1"
                                                                          : "0";
        EXPECT_EQ(r.out, head + "<p>Query: Morvesa VARL-IP Summary Statistics for " + n +
                             " days since 01 Jan 1999</p>" + tail)
            << q;
        EXPECT_FALSE(std::filesystem::exists(dir.file("histout.dat")));
    }
}

TEST(Plovix, OverlongInputStaysInItsFields) {
    TempDir dir;
    std::string longpath(200, 'p');
    dir.write("plovix.cfg", "logpath=" + longpath + "\r\nlogname=" + longpath + "\r\n");
    std::string q = "action=" + std::string(3000, 'a') + "&logfile=" + std::string(3000, 'f') + "%";
    Result r = plovix(dir, q);
    // logpath is cut to 71 characters by the settings reader, the composed path to 79.
    std::string shown = std::string(71, 'p') + std::string(8, 'p');
    EXPECT_EQ(r.out, head + logline(shown) + "<p>Access denided !</p>" + tail);

    r = plovix(dir, "logfile=x%");
    EXPECT_EQ(r.out, head + logline(std::string(71, 'p') + "x") + "<p>Access denided !</p>" + tail);
}

// Requests at the same time share the working directory, and so the fixed names of the
// history file and the chart.  Each writes its history under a name of its own and reads
// its rows back from there: in inline mode every page (and the chart it holds) is the
// one the same request gives alone, the fixed names hold one request's whole files, and
// no copy is left behind.
TEST(Plovix, RequestsAtTheSameTimeEachAnswerFromTheirOwnRows) {
    TempDir dir;
    dir.write("plovix.cfg", "imagemode=inline\r\n");
    std::vector<std::string> queries;
    for (std::uint32_t k = 0; k < 16; ++k) {
        std::vector<std::uint32_t> rx;
        for (std::uint32_t i = 0; i < 20 + 37 * k; ++i)
            rx.push_back(1000 * i * (k + 1) + 7 * i * i);
        std::string log = "day" + std::to_string(k) + ".log";
        dir.write(log, makelog(polls(rx)));
        const char *action = k % 4 == 3 ? "totalload&time=00:10"
                             : k % 2    ? "txloaddyn"
                                        : "rxloaddyn";
        queries.push_back(std::string("action=") + action + "&vgrid=on&logfile=" + log);
    }
    std::vector<std::string> alone, hists;
    for (const std::string &q : queries) {
        Result r = plovix(dir, q);
        ASSERT_NE(r.out.find(workline(q)), std::string::npos) << q << ": " << r.out;
        alone.push_back(r.out);
        hists.push_back(TempDir::read(dir.file("histout.dat")));
    }
    for (int round = 0; round < 4; ++round) {
        std::vector<std::unique_ptr<Plovix>> running;
        for (const std::string &q : queries)
            running.push_back(std::make_unique<Plovix>(dir, q));
        for (std::size_t k = 0; k < running.size(); ++k) {
            Result r = running[k]->wait();
            EXPECT_EQ(r.status, 0);
            EXPECT_TRUE(r.out == alone[k]) << "round " << round << ", " << queries[k];
        }
        std::string hist = TempDir::read(dir.file("histout.dat"));
        EXPECT_NE(std::find(hists.begin(), hists.end(), hist), hists.end()) << "round " << round;
        std::vector<std::string> files = filesin(dir);
        EXPECT_EQ(std::count_if(files.begin(), files.end(),
                                [](const std::string &f) { return f[0] == '.'; }),
                  0)
            << "round " << round;
    }
}

} // namespace
