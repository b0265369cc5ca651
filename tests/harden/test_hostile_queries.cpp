// Hostile queries against the report: markup, quotes, NUL, over-long values, paths out of
// the log directory in plain and encoded forms, a 100 KB query string.  Every answer is a
// complete page that shows outside text escaped, and no request reads a file outside the
// log directory or leaves a file behind.
#include <gtest/gtest.h>

#include "harden/fixtures.h"
#include "harden/harness.h"
#include "testutil/tempdir.h"

using namespace harden;

namespace {

// A file outside the log directory that looks like a log: rows made from it would show
// counters starting with 7777.
std::string secretlog() {
    // With i from 0 to 4 the first counter runs from 777700000 to 777700004 and the second from
    // 777710000 to 777710004. The checks in the test search for the leading digits of these
    // numbers, so changing them here means changing the search strings there too.
    std::vector<Rec> recs;
    for (std::uint32_t i = 0; i < 5; ++i)
        recs.push_back({915148800u + 121u * i, 777700000u + i, 777710000u + i});
    return logof(recs);
}

struct Query {
    const char *name;
    std::string query;
    // False only drops the check for that text; a page that refuses the log anyway still passes.
    bool denied; // the page must answer "Access denided !"
};

// root must be the directory that holds both logs/ and secret.log, so that ../secret.log and the
// absolute path name a file that really exists. Otherwise a refusal would prove nothing.
std::vector<Query> queries(const std::string &root) {
    std::string longv(5000, 'A');
    std::string abs = root + "/secret.log";
    std::string absenc;
    // Only the slashes are encoded: /a/secret.log becomes %2Fa%2Fsecret.log.
    for (char c : abs)
        absenc += (c == '/') ? std::string("%2F") : std::string(1, c);
    // The order of parameters matters in the over-long cases. Three values of 5000 bytes stand
    // before logfile in the first one, so no refusal is required; "over-long name" puts logfile
    // first and must be refused. In the %00 cases the outside path comes after the NUL, so what
    // stands before it is varlout.dat or nothing, and no refusal is required either.
    std::vector<Query> q = {
        {"markup in every parameter",
         "action=<script>alert(1)</script>&hgrid=<b>&vgrid=\"><img src=x>&date=<i>&time=<u>"
         "&logfile=<script>x</script>&datefrom=<x>&days=<y>&dates=<z>",
         true},
        {"encoded markup", "action=%3Cscript%3E&logfile=%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E",
         true},
        {"quotes", "action=rxloaddyn&logfile=a%22b%27c\"d'e", true},
        {"markup in the sum query line", "action=sumtotalload&days=3&datefrom=<b>%22x%22</b>",
         false},
        {"NUL ends the query", "action=rxloaddyn&logfile=varlout.dat%00/../../secret.log", false},
        {"NUL inside a name", "action=rxloaddyn&logfile=%00../secret.log", false},
        {"NUL before a switch", "%00&activelog=&logfile=../secret.log", false},
        {"over-long values (the query is cut before logfile)",
         "action=" + longv + "&date=" + longv + "&time=" + longv + "&logfile=" + longv +
             "&datefrom=" + longv + "&days=99999999999999999999",
         false},
        {"over-long name", "logfile=" + longv + "&action=" + longv, true},
        {"over-long days", "days=99999999999999999999&action=sumtotalload&dates=", false},
        {"over-long sum request",
         "action=sumtotalload&days=-99999999999&datefrom=" + longv + "&dates=" + longv, false},
        {"dot dot", "action=rxloaddyn&logfile=..", true},
        {"dot", "action=rxloaddyn&logfile=.", true},
        {"parent path", "action=rxloaddyn&logfile=../secret.log", true},
        {"parent path %2F", "action=rxloaddyn&logfile=..%2Fsecret.log", true},
        {"parent path %2f all encoded", "action=totalload&time=00:02&logfile=%2E%2E%2fsecret.log",
         true},
        {"parent path backslash", "action=rxloaddyn&logfile=..\\secret.log", true},
        {"parent path %5C", "action=rxloaddyn&logfile=..%5Csecret.log", true},
        {"parent path %5c twice", "action=rxloaddyn&logfile=..%5c..%5csecret.log", true},
        {"absolute path", "action=rxloaddyn&logfile=" + abs, true},
        {"absolute path %2F", "action=rxloaddyn&logfile=" + absenc, true},
        {"absolute path with spaces", "action=rxloaddyn&logfile=+" + abs, true},
        {"drive path", "action=rxloaddyn&logfile=c:%5Csecret.log", true},
        {"double encoding", "action=rxloaddyn&logfile=..%252Fsecret.log", true},
        {"etc passwd", "action=rxloaddyn&logfile=..%2F..%2F..%2F..%2F..%2F..%2Fetc%2Fpasswd", true},
        {"percent at the end (an empty name)", "action=rxloaddyn&logfile=%", false},
        {"percent and one digit at the end", "action=rxloaddyn&logfile=%4", true},
        {"many equals", "action==&logfile===&days===", true},
        {"only separators", "&&&&====%26%26%3D%3D++++", false},
        {"control bytes", "action=%01%02%1B[2J&logfile=%0D%0Avarlout.dat%0D%0A", true},
        {"high bytes", "action=%FF%FE&logfile=%C3%A9%FF", true},
    };
    std::string big = "action=rxloaddyn&";
    // Each turn adds 38 bytes to the first 17, so the loop ends at 102427 bytes, just past 102400.
    // The refused logfile is already in the first turn, near the start of the query.
    while (big.size() < 100 * 1024)
        big += "hgrid=%3Cb%3E&logfile=..%2Fsecret.log&";
    q.push_back({"100 KB query string", big, true});
    // Here the length sits in a single value, where the case above spreads it over thousands of
    // short parameters.
    q.push_back({"100 KB of one value", "logfile=" + std::string(100 * 1024, '/'), true});
    return q;
}

} // namespace

TEST(HostileQueries, CompletePagesEscapedTextNoEscapeFromTheLogDirectory) {
    if (!built("plovix")) GTEST_SKIP() << "plovix is not built yet";
    TempDir root;
    std::string www = root.file("www"), logs = root.file("logs");
    std::filesystem::create_directories(www);
    std::filesystem::create_directories(logs);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before any request reads it.
    std::ofstream(www + "/plovix.cfg", std::ios::binary) << "logpath=" << logs << "/\r\n";
    std::string secret = secretlog();
    root.write("secret.log", secret);
    std::vector<Rec> recs;
    for (std::uint32_t i = 0; i < 6; ++i)
        recs.push_back(steady(i));
    std::string active = logof(recs);
    std::ofstream(logs + "/varlout.dat", std::ios::binary) << active;
    std::string sum;
    // One record a day, with the first counter growing by 6912000, which is 80 for each of the
    // 86400 seconds. The last one, d = 3, reaches 20737000, far below the 32-bit limit.
    for (std::uint32_t d = 0; d < 4; ++d)
        sum += prompt + record({915148810u + 86400u * d, 1000u + 6912000u * d, 2000u}) + "\r\n";
    std::ofstream(logs + "/sumout.dat", std::ios::binary) << sum;

    for (const Query &q : queries(root.path())) {
        SCOPED_TRACE(q.name);
        // The history of the previous query must go first, or the search for secret rows below
        // could judge an old file. On the first turn there is none, and remove then just returns
        // false.
        std::filesystem::remove(www + "/histout.dat");
        Result r = cgi(www, q.query);
        // A request that timed out ends the whole test, while the EXPECT checks below let the
        // remaining queries run.
        ASSERT_FALSE(r.timedout);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(pagefault(r.out), "") << r.out.substr(0, 2000);
        EXPECT_EQ(r.err, "");
        if (q.denied) {
            EXPECT_TRUE(contains(r.out, "<p>Access denided !</p>")) << r.out.substr(0, 2000);
        }
        // The leading space ties the match to the start of a number, as in " 777700001", so the
        // same digits inside a longer number don't count.
        EXPECT_FALSE(contains(slurp(www + "/histout.dat"), " 7777")) << "read the secret log";
        // This matches the first counter, 777700000 and up, but not the second, which starts with
        // 7777100.
        EXPECT_FALSE(contains(r.out, "7777000")) << "showed the secret log";
        EXPECT_FALSE(contains(r.out, "root:")) << "showed /etc/passwd";
        // The image is not removed between queries, so one drawn for an earlier query may still be
        // here and is allowed.
        for (auto &e : std::filesystem::directory_iterator(www)) {
            std::string n = e.path().filename();
            EXPECT_TRUE(n == "plovix.cfg" || n == "histout.dat" || n == "plovixout.gif" ||
                        n.find("lock") != std::string::npos)
                << "left behind: " << n;
        }
    }
    // Nothing changed outside the working directory.
    EXPECT_EQ(slurp(root.file("secret.log")), secret);
    EXPECT_EQ(slurp(logs + "/varlout.dat"), active);
    EXPECT_EQ(slurp(logs + "/sumout.dat"), sum);
    std::size_t entries = 0;
    for (auto &e : std::filesystem::directory_iterator(root.path())) {
        (void)e;
        ++entries;
    }
    // The iterator does not descend, so this counts direct entries only; a file written one level
    // above www or logs would make it 4.
    EXPECT_EQ(entries, 3u); // www, logs, secret.log
}
