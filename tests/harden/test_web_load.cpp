// The report behind lighttpd under load: 16 clients at once send 200 mixed requests (load
// charts of the active and of a daily log, summaries, point queries) against the same
// data, in both image modes.  Every response is complete, no request fails, and every
// chart decodes.  File mode: a page names the one image file, which the next chart
// request replaces; an image that no other chart request can have replaced has exactly
// the width its own request implies, and a second round of 16 clients asking the same
// chart pins every width.  Inline mode: every page holds its own chart, with the width
// of its request, whatever the other clients ask.
#include <gd.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "harden/fixtures.h"
#include "harden/harness.h"
#include "testutil/base64.h"
#include "testutil/http.h"
#include "testutil/net.h"
#include "testutil/tempdir.h"

using namespace harden;

namespace {

int gifwidth(const std::string &gif, int &h) {
    gdImagePtr im = gdImageCreateFromGifPtr(int(gif.size()), const_cast<char *>(gif.data()));
    if (im == nullptr) return -1;
    int w = gdImageSX(im);
    h = gdImageSY(im);
    gdImageDestroy(im);
    return w;
}

struct Kind {
    std::string query;
    int width; // of its chart, 0 for none
};

// Starts lighttpd through scripts/web.sh in the given image mode and sends the two
// rounds; prints how many chart pages of the mixed round showed another request's chart.
void loadrounds(const char *imagemode) {
    std::string websh = std::string(VARLMON_SRC) + "/scripts/web.sh";
    if (!built("plovix")) GTEST_SKIP() << "plovix is not built yet";
    if (access(websh.c_str(), R_OK) != 0) GTEST_SKIP() << "scripts/web.sh is not there yet";
    if (access("/usr/sbin/lighttpd", X_OK) != 0) GTEST_SKIP() << "lighttpd is not installed";
    const bool inlined = std::strcmp(imagemode, "inline") == 0;

    TempDir dir;
    std::string logs = dir.file("logs"), site = dir.file("site");
    std::filesystem::create_directories(logs);
    std::vector<Rec> active, daily;
    for (std::uint32_t i = 0; i < 1000; ++i)
        active.push_back(steady(i));
    for (std::uint32_t i = 0; i < 600; ++i)
        daily.push_back(steady(i));
    std::ofstream(logs + "/varlout.dat", std::ios::binary) << logof(active);
    std::ofstream(logs + "/05 11999.log", std::ios::binary) << logof(daily);
    std::string sum;
    for (std::uint32_t d = 0; d < 14; ++d)
        sum += prompt +
               record({915148810u + 86400u * d, 1000u + 6912000u * d, 2000u + 3456000u * d}) +
               "\r\n";
    std::ofstream(logs + "/sumout.dat", std::ios::binary) << sum;

    const std::vector<Kind> kinds = {
        {"action=rxloaddyn&activelog=on&vgrid=on&hgrid=on", 999 + 30},
        {"action=txloaddyn&logfile=05+11999.log", 599 + 30},
        {"action=sumtotalload&days=13&dates=&hgrid=on", 13 * 30 + 30},
        {"action=sumtotalload&days=14&datefrom=01/01/1999", 14 * 30 + 30},
        {"action=totalload&time=00:10", 0},
        {"action=rxloaddyn&logfile=..%2Fsite%2Fcgi%2Fplovix.cfg", 0},
    };

    // The server is up when our lighttpd holds the listening socket; when another test
    // took the port first, ours cannot bind and ends, and the next port is tried.
    std::unique_ptr<Process> server;
    int port = -1;
    for (int attempt = 0; attempt < 5 && port < 0; ++attempt) {
        int p = freeport();
        server = std::make_unique<Process>(
            Command({"/bin/bash", websh, "--foreground", "--port", std::to_string(p), "--logs",
                     logs, "--imagemode", imagemode, "--plovix", bin("plovix"), site})
                .in(dir.path())
                .with({"TZ=UTC"})
                .cleanenv());
        bool up = waitfor(
            [&] { return !server->running() || (listens(server->pid(), p) && httpget(p, "/").ok); },
            std::chrono::seconds(60));
        if (up && server->running()) port = p;
    }
    ASSERT_GT(port, 0) << "lighttpd did not come up";

    std::mutex m;
    std::set<int> widths;
    for (auto &k : kinds)
        if (k.width) widths.insert(k.width);
    int inflight = 0;             // chart requests sent and not yet answered
    unsigned long long epoch = 0; // chart requests sent so far
    std::atomic<int> next{0}, failures{0}, pinned{0}, charts{0}, foreign{0};
    std::vector<std::string> problems;
    auto problem = [&](const std::string &p) {
        std::lock_guard<std::mutex> g(m);
        if (problems.size() < 20) problems.push_back(p);
        ++failures;
    };

    auto client = [&](int total, bool mixed) {
        for (int i; (i = next++) < total;) {
            const Kind &k = kinds[mixed ? std::size_t(i) % kinds.size() : 0];
            bool chart = k.width != 0;
            // File mode: the image file can only hold this request's chart when no other
            // chart request ran at any moment from this one's start until its image has
            // been read: none was in flight when it started, and none started since.
            bool solo = false;
            unsigned long long started = 0;
            if (chart) {
                std::lock_guard<std::mutex> g(m);
                solo = inflight == 0;
                ++inflight;
                started = ++epoch;
            }
            HttpAnswer r = httpget(port, "/cgi-bin/plovix?" + k.query);
            if (chart) {
                std::lock_guard<std::mutex> g(m);
                --inflight;
            }
            if (!r.ok || r.status != 200) {
                problem("request " + std::to_string(i) + " failed: " + std::to_string(r.status));
                continue;
            }
            std::string fault = pagefault("Content-Type: text/html\n\n" + r.body);
            if (!fault.empty()) problem(k.query + ": " + fault);
            if (!contains(r.headers, "Content-Type: text/html"))
                problem(k.query + ": not text/html");
            std::string src = imagesrc(r.body);
            if (chart != !src.empty()) {
                problem(k.query + ": image line " + (src.empty() ? "missing" : "unexpected"));
                continue;
            }
            if (!chart) continue;
            ++charts;
            std::string gif;
            if (inlined) {
                gif = inlinegif(r.body);
                if (gif.empty()) {
                    problem(k.query + ": no chart in the page: " + src.substr(0, 40));
                    continue;
                }
            } else {
                if (src != "/images/plovixout.gif") problem(k.query + ": image line names " + src);
                HttpAnswer img = httpget(port, src);
                if (!img.ok || img.status != 200) {
                    problem("image of " + k.query + " failed");
                    continue;
                }
                gif = img.body;
            }
            int h = 0, w = gifwidth(gif, h);
            bool mine;
            {
                std::lock_guard<std::mutex> g(m);
                mine = inlined || (solo && epoch == started);
            }
            if (w < 0 || h != 300) {
                problem("image of " + k.query + " does not decode");
                continue;
            }
            foreign += w != k.width;
            if (mine || !mixed) {
                pinned += mine;
                if (w != k.width) problem(k.query + ": width " + std::to_string(w));
            } else if (!widths.count(w)) {
                problem(k.query + ": width " + std::to_string(w) + " of no request");
            }
        }
    };
    auto round = [&](int total, bool mixed) {
        next = 0;
        std::vector<std::thread> clients;
        for (int c = 0; c < 16; ++c)
            clients.emplace_back(client, total, mixed);
        for (auto &t : clients)
            t.join();
    };
    round(200, true);
    const int mixedpinned = pinned, mixedcharts = charts, mixedforeign = foreign;
    round(64, false); // file mode: every image of this round must be the active log's chart
    for (auto &p : problems)
        ADD_FAILURE() << p;
    EXPECT_EQ(failures, 0);
    // In both modes the chart is also written to the image file.
    int h = 0;
    EXPECT_EQ(gifwidth(slurp(site + "/images/plovixout.gif"), h), kinds[0].width);
    std::printf("web load, %s mode: 200 mixed + 64 same requests, 16 clients; mixed round: %d "
                "chart pages, %d of them showed another request's chart, %d pinned to their own\n",
                imagemode, mixedcharts, mixedforeign, mixedpinned);
    server->signal(SIGTERM);
    EXPECT_NE(server->wait(std::chrono::seconds(60)), -1);
}

} // namespace

TEST(WebLoad, SixteenClientsFileMode) {
    loadrounds("file");
}

TEST(WebLoad, SixteenClientsInlineMode) {
    loadrounds("inline");
}
