// The report and the JSON interface on a log name that is no plain log: a symbolic link
// (to a log outside the log directory, or to /dev/zero, which never ends), a fifo that no
// one writes, and a regular file past the scan bound (sparse, so it costs no disk).  As
// the active log, a daily log and the sum file.  plovix's page says "Access denided !"
// for a log it does not take and that the log is too large past the bound; plovapi treats
// a log it does not take as missing and answers a log past the bound with a JSON error.
// Each request ends at once, and a chart request after it gets its chart: the history
// lock is free.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "common/logopen.h"
#include "harden/fixtures.h"
#include "harden/harness.h"
#include "testutil/tempdir.h"

using namespace harden;

namespace {

const char *denied = "<p>Access denided !</p>";
const char *toolarge = "<p>The log file is too large !</p>";

enum class Kind { link, zerolink, fifo, big };

const char *kindname(Kind k) {
    switch (k) {
    case Kind::link:
        return "a link to a log outside";
    case Kind::zerolink:
        return "a link to /dev/zero";
    case Kind::fifo:
        return "a fifo";
    case Kind::big:
        return "a file past the scan bound";
    }
    return "";
}

// The report's working directory www/, the interface's api/ with one device "default",
// both reading logs/.
struct Site {
    TempDir root;
    std::string www = root.file("www"), api = root.file("api"), logs = root.file("logs");
    Site() {
        for (const std::string &d : {www, api, logs, root.file("api/devs/default")})
            std::filesystem::create_directories(d);
        const std::string cfg =
            "logpath=" + logs + "/\r\nlogname=varlout.dat\r\nsumname=sumout.dat\r\n";
        root.write("www/plovix.cfg", cfg);
        root.write("api/devs/default/plovix.cfg", cfg);
        root.write("api/plovapi.cfg", "devices=" + api + "/devs/\n");
        root.write("elsewhere.log", logof({steady(0), steady(1), steady(2)}));
    }
    std::string log(const std::string &name) const { return logs + "/" + name; }

    void make(Kind k, const std::string &name) const {
        const std::string path = log(name);
        switch (k) {
        case Kind::link:
            std::filesystem::create_symlink(root.file("elsewhere.log"), path);
            break;
        case Kind::zerolink:
            std::filesystem::create_symlink("/dev/zero", path);
            break;
        case Kind::fifo:
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            break;
        case Kind::big: {
            // A whole record at its start, then a hole up to one byte past the bound.
            root.write("logs/" + name, logof({steady(0), steady(1)}));
            ASSERT_EQ(truncate(path.c_str(), off_t(logscanbound + 1)), 0);
            break;
        }
        }
    }
};

// One CGI request of program in its working directory cwd.
Result request(const std::string &program, const std::string &cwd, const std::string &query) {
    Options o;
    o.argv = {bin(program)};
    o.env = {{"QUERY_STRING", query}, {"REQUEST_METHOD", "GET"}, {"TZ", "UTC"}};
    o.cwd = cwd;
    o.timeout_s = 60;
    return run(o);
}

Result plovapi(const Site &s, const std::string &query) {
    return request("plovapi", s.api, query);
}

Result plovix(const Site &s, const std::string &query) {
    return request("plovix", s.www, query);
}

struct LogUse {
    const char *name;        // the file's name in logs/
    const char *report;      // plovix's query for it
    const char *api;         // plovapi's query for it
    int refusedstatus;       // plovapi's status for a log it does not take
    const char *refusedbody; // ... and its body (from the start)
};

const LogUse uses[] = {
    {"varlout.dat", "action=rxloaddyn&activelog=on", "view=polls", 404,
     R"({"error":"no such log file"})"},
    {"05 11999.log", "action=txloaddyn&logfile=05+11999.log", "view=polls&log=05+11999.log", 404,
     R"({"error":"no such log file"})"},
    // A sum file it does not take is no sum file, as before the terminal wrote one.
    {"sumout.dat", "action=sumtotalload&days=3&dates=on", "view=sumdays", 200,
     R"({"device":"default","days":[]})"},
};

} // namespace

TEST(PlainLogsOnly, NoPlainLogIsRefusedAtOnce) {
    if (!built("plovix") || !built("plovapi")) GTEST_SKIP() << "plovix or plovapi is not built yet";
    for (Kind k : {Kind::link, Kind::zerolink, Kind::fifo, Kind::big}) {
        for (const LogUse &u : uses) {
            SCOPED_TRACE(std::string(kindname(k)) + " as " + u.name);
            Site s;
            s.make(k, u.name);
            if (HasFatalFailure()) return;

            Result page = plovix(s, u.report);
            ASSERT_FALSE(page.timedout);
            EXPECT_EQ(page.status, 0);
            EXPECT_EQ(pagefault(page.out), "");
            EXPECT_TRUE(contains(page.out, k == Kind::big ? toolarge : denied)) << page.out;
            EXPECT_EQ(imagesrc(page.out), "");

            Result json = plovapi(s, u.api);
            ASSERT_FALSE(json.timedout);
            EXPECT_EQ(json.status, 0);
            if (k == Kind::big) {
                EXPECT_TRUE(contains(json.out, "Status: 500 Internal Server Error\n")) << json.out;
                EXPECT_TRUE(contains(json.out, "\n\n{\"error\":\"the log file " +
                                                   std::string(u.name) +
                                                   " is larger than 34359738368 bytes"))
                    << json.out;
            } else {
                EXPECT_EQ(contains(json.out, "Status: 404 Not Found\n"), u.refusedstatus == 404)
                    << json.out;
                EXPECT_TRUE(contains(json.out, std::string("\n\n") + u.refusedbody + "\n"))
                    << json.out;
            }

            // Nothing is left held: a chart of a plain log right after it is drawn.
            s.root.write("logs/plain.dat", logof({steady(0), steady(1), steady(2)}));
            s.root.write("www/plovix.cfg", "logpath=" + s.logs + "/\r\nlogname=plain.dat\r\n");
            Result next = plovix(s, "action=rxloaddyn&activelog=on");
            ASSERT_FALSE(next.timedout);
            EXPECT_NE(imagesrc(next.out), "") << next.out;
        }
    }
}

// The latest poll and the metrics of a device whose active log is past the bound: the
// latest view and the metrics of that device are a JSON error; the metrics of every
// device show it as a poller that is not current, with no figures.
TEST(PlainLogsOnly, LatestAndMetricsPastTheBound) {
    if (!built("plovapi")) GTEST_SKIP() << "plovapi is not built yet";
    Site s;
    s.make(Kind::big, "varlout.dat");
    if (HasFatalFailure()) return;
    for (const char *query : {"view=latest", "view=days", "view=metrics&device=default"}) {
        Result r = plovapi(s, query);
        ASSERT_FALSE(r.timedout) << query;
        EXPECT_TRUE(contains(r.out, "Status: 500 Internal Server Error\n")) << query << r.out;
        EXPECT_TRUE(contains(r.out, "{\"error\":\"the log file varlout.dat is larger than"))
            << query << r.out;
    }
    Result all = plovapi(s, "view=metrics");
    ASSERT_FALSE(all.timedout);
    EXPECT_FALSE(contains(all.out, "Status:")) << all.out;
    EXPECT_TRUE(contains(all.out, "varlmon_poller_current{device=\"default\"} 0\n")) << all.out;
    EXPECT_FALSE(contains(all.out, "varlmon_rx_bytes_total{device=\"default\"}")) << all.out;
}
