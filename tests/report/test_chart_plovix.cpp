// The chart branches through the whole program: build/bin/plovix run as a CGI program in
// a temporary working directory on logs written like the terminal's, the GIF it leaves
// read back with gd.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "test_chartutil.h"
#include "testutil/logfixture.h"

namespace {

const std::string imageline = "<center><img src=\"/images/plovixout.gif\" border=0></center>";

// The page plovix writes for query in dir.
std::string plovix(const TempDir &dir, const std::string &query) {
    TempDir io;
    std::string outpath = io.file("out");
    std::string bin = std::string(VARLMON_BIN) + "/plovix";
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(outpath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (o < 0 || dup2(o, 1) < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
        setenv("QUERY_STRING", query.c_str(), 1);
        execl(bin.c_str(), "plovix", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return TempDir::read(outpath);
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

TEST(ChartProgram, UnwritableImageIsSaidOnThePage) {
    TempDir dir;
    dir.write("plovix.cfg", "outpath=nodir/plovixout.gif\r\n");
    dir.write("varlout.dat", makelog({{noon, 0, 0}, {noon + 120, 480000, 0}}));
    std::string page = plovix(dir, "action=rxloaddyn&activelog=on");
    EXPECT_TRUE(hasline(page, "<p>The chart image cannot be written !</p>")) << page;
    EXPECT_EQ(page.find("<img"), std::string::npos) << page;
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
