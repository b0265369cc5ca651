// The whole report program: build/bin/plovix run as a CGI program in a temporary working
// directory with QUERY_STRING, a small "plovix.cfg" and logs written like the terminal's.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    for (const char *q : {"logfile=05+11999.log", "logfile=05%2011999.log&action=totalload",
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
    Result r = plovix(dir, "activelog=&logfile=../x&action=totalload");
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

// Whether process pid waits for a lock held by another (a "->" line of /proc/locks).
bool blockedonlock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream f(line);
        std::string id, arrow, kind, mode, access, owner;
        if (f >> id >> arrow >> kind >> mode >> access >> owner && arrow == "->" &&
            owner == std::to_string(pid))
            return true;
    }
    return false;
}

TEST(Plovix, ASecondRequestWaitsForTheFirst) {
    TempDir dir;
    dir.write("varlout.dat", makelog(polls({1000, 1600})));
    dir.write("histout.dat", "a row of a request still drawing its chart\n");
    int fd = open(dir.file("histout.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);

    Plovix second(dir, std::string("action=totalload"));
    // It has reached the lock and waits there ...
    ASSERT_TRUE(waitfor([&] { return blockedonlock(second.pid()); })) << "plovix never waited";
    // ... and while the lock is held it has neither finished nor touched the history file.
    EXPECT_TRUE(second.running());
    EXPECT_EQ(TempDir::read(dir.file("histout.dat")),
              "a row of a request still drawing its chart\n");

    close(fd);
    Result r = second.wait();
    EXPECT_EQ(r.out, head + logline("varlout.dat") + tail);
    EXPECT_EQ(TempDir::read(dir.file("histout.dat")), "915148921 1600 600 1700 600\n");
}

} // namespace
