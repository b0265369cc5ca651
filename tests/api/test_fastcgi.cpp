// plovapi behind lighttpd both ways at once, on the fleet fixture: as the CGI (mod_cgi,
// one process per request) and as the FastCGI server (mod_fastcgi with bin-path, the
// processes lighttpd starts).  The FastCGI answers equal the CGI answers (status, type
// and body) for every view and error, before and after each change of the fleet between
// two requests; the age of the latest poll is the request's own; and 256 clients for 30 s,
// with each process renewing itself every 500 requests, get every answer right.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "api/fleetfixture.h"
#include "testutil/bin.h"
#include "testutil/http.h"
#include "testutil/net.h"
#include "testutil/process.h"
#include "testutil/tempdir.h"
#include "testutil/wait.h"

namespace {

const char *lighttpdpath() {
    for (const char *p : {"/usr/sbin/lighttpd", "/usr/bin/lighttpd"})
        if (access(p, X_OK) == 0) return p;
    return nullptr;
}

// lighttpd serving the site's plovapi at /cgi/plovapi (CGI) and /fcgi/plovapi (FastCGI,
// maxrequests a process).
class TwoWays {
  public:
    TwoWays(const ApiSiteDir &site, long maxrequests) {
        std::filesystem::create_directories(dir_.file("www"));
        std::filesystem::create_symlink(bin("plovapi"), site.dir().file("plovapi"));
        for (int attempt = 0; attempt < 5 && port_ < 0; ++attempt) {
            const int p = freeport();
            std::ofstream(dir_.file("lighttpd.conf"))
                << "server.modules = ( \"mod_alias\", \"mod_cgi\", \"mod_fastcgi\", "
                   "\"mod_setenv\" )\n"
                << "server.bind = \"127.0.0.1\"\nserver.port = " << p << "\n"
                << "server.document-root = \"" << dir_.file("www") << "\"\n"
                << "server.errorlog = \"" << dir_.file("error.log") << "\"\n"
                << "server.max-fds = 4096\nserver.listen-backlog = 1024\n"
                << "setenv.set-environment = ( \"TZ\" => \"UTC\" )\n"
                << "alias.url = ( \"/cgi/\" => \"" << site.dir().path() << "/\" )\n"
                << "$HTTP[\"url\"] == \"/cgi/plovapi\" { cgi.assign = ( \"\" => \"\" ) }\n"
                << "$HTTP[\"url\"] == \"/fcgi/plovapi\" {\n"
                << "  fastcgi.server = ( \"/fcgi/plovapi\" => ( (\n"
                << "    \"socket\" => \"" << dir_.file("plovapi.socket") << "\",\n"
                << "    \"bin-path\" => \"" << site.dir().file("plovapi") << "\",\n"
                << "    \"max-procs\" => 4, \"check-local\" => \"disable\",\n"
                << "    \"bin-environment\" => ( \"TZ\" => \"UTC\", \"PLOVAPI_MAX_REQUESTS\" => \""
                << maxrequests << "\" ) ) ) )\n}\n";
            std::ofstream(dir_.file("www/up.txt")) << "up";
            server_ = std::make_unique<Process>(
                Command({lighttpdpath(), "-D", "-f", dir_.file("lighttpd.conf")})
                    .in(dir_.path())
                    .with({"TZ=UTC"})
                    .owngroup());
            bool up = waitfor([&] {
                return !server_->running() ||
                       (listens(server_->pid(), p) && httpbody(p, "/up.txt") == "up");
            });
            if (up && server_->running()) port_ = p;
        }
    }
    ~TwoWays() {
        // lighttpd ends its FastCGI processes when it stops; the process group goes with
        // SIGKILL should it not stop.
        if (server_ && server_->running()) {
            server_->signal(SIGTERM);
            server_->wait(std::chrono::seconds(30));
        }
    }
    int port() const { return port_; }
    std::string errors() const { return TempDir::read(dir_.file("error.log")); }
    pid_t pid() const { return server_ ? server_->pid() : -1; }

  private:
    TempDir dir_;
    std::unique_ptr<Process> server_;
    int port_ = -1;
};

// What of an answer must be the same both ways: the status, the content type and the
// body, with the age of the latest poll (which moves with the clock) put aside.
std::string essence(const HttpAnswer &a) {
    if (!a.ok) return "(no whole answer)";
    std::string type;
    std::size_t t = a.headers.find("Content-Type: ");
    if (t != std::string::npos) type = a.headers.substr(t, a.headers.find("\r\n", t) - t);
    static const std::regex age("\"age\":[0-9]+");
    return std::to_string(a.status) + " " + type + "\n" +
           std::regex_replace(a.body, age, "\"age\":_");
}

#define NEED_WEB()                                                                                 \
    do {                                                                                           \
        if (!built("plovapi")) GTEST_SKIP() << "plovapi is not built yet";                         \
        if (lighttpdpath() == nullptr) GTEST_SKIP() << "lighttpd is not installed";                \
    } while (0)

void expectbothways(const TwoWays &web, const std::string &when) {
    for (const char *q : fleetqueries) {
        const std::string cgi = essence(httpget(web.port(), std::string("/cgi/plovapi?") + q));
        const std::string fcgi = essence(httpget(web.port(), std::string("/fcgi/plovapi?") + q));
        EXPECT_EQ(fcgi, cgi) << q << " " << when;
    }
}

TEST(FastCgi, AnswersAsTheCgiForEveryViewAndErrorThroughEveryChange) {
    NEED_WEB();
    FleetSite fleet;
    TwoWays web(fleet.site, 10000);
    ASSERT_GT(web.port(), 0) << "lighttpd did not come up: " << web.errors();
    expectbothways(web, "first");
    expectbothways(web, "again");
    for (const FleetSite::Change &c : FleetSite::changes()) {
        c.apply(fleet);
        expectbothways(web, std::string("after ") + c.what);
    }
}

// The time of the latest poll plus its age: when the answer was made.
std::int64_t madeat(const std::string &body) {
    std::smatch m;
    static const std::regex re("\"time\":([0-9]+),\"marker\":[0-9]+,\"age\":(-?[0-9]+)");
    if (!std::regex_search(body, m, re)) return -1;
    return std::stoll(m[1]) + std::stoll(m[2]);
}

TEST(FastCgi, TheAgeOfTheLatestPollIsTheRequestsOwn) {
    NEED_WEB();
    FleetSite fleet;
    TwoWays web(fleet.site, 10000);
    ASSERT_GT(web.port(), 0) << "lighttpd did not come up: " << web.errors();
    for (int round = 0; round < 2; ++round) {
        const std::int64_t before = std::time(nullptr);
        const std::string body = httpbody(web.port(), "/fcgi/plovapi?view=latest&device=default");
        const std::int64_t after = std::time(nullptr);
        const std::int64_t made = madeat(body);
        EXPECT_GE(made, before) << body;
        EXPECT_LE(made, after) << body;
        // The next round in a later second than this one's answer, from the same processes.
        waitfor([&] { return std::time(nullptr) > after; });
    }
}

TEST(FastCgi, ManyClientsGetEveryAnswerRight) {
    NEED_WEB();
    FleetSite fleet;
    TwoWays web(fleet.site, 500);
    ASSERT_GT(web.port(), 0) << "lighttpd did not come up: " << web.errors();
    // What every answer must be: the CGI's.
    std::vector<std::string> expected;
    for (const char *q : fleetqueries)
        expected.push_back(essence(httpget(web.port(), std::string("/cgi/plovapi?") + q)));

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::atomic<long> right{0}, wrong{0};
    std::mutex m;
    std::vector<std::string> problems;
    std::vector<std::thread> clients;
    for (int c = 0; c < 256; ++c)
        clients.emplace_back([&, c] {
            for (std::size_t i = std::size_t(c); std::chrono::steady_clock::now() < until; ++i) {
                const std::size_t k = i % fleetqueries.size();
                const std::string got = essence(
                    httpget(web.port(), std::string("/fcgi/plovapi?") + fleetqueries[k], 120));
                if (got == expected[k]) {
                    ++right;
                } else {
                    ++wrong;
                    std::lock_guard<std::mutex> g(m);
                    if (problems.size() < 5)
                        problems.push_back(std::string(fleetqueries[k]) + ": " +
                                           got.substr(0, 300));
                }
            }
        });
    for (std::thread &t : clients)
        t.join();
    EXPECT_EQ(wrong.load(), 0) << (problems.empty() ? "" : problems.front()) << "\n"
                               << web.errors().substr(0, 2000);
    EXPECT_GT(right.load(), 0);
    for (const std::string &p : problems)
        ADD_FAILURE() << p;
}

} // namespace
