// Prometheus for real.  Two devsim devices polled by two dravik terminals every 2 seconds,
// their metrics served by plovapi behind lighttpd and scraped every second by Debian's
// prometheus (each on a free port, its own data directory, stopped by process id).  Each
// terminal polls, stops polling, polls again and stops again; once two scrapes have seen
// each stop, an instant query reads the Rx counter.  The difference of the two readings
// equals the sum of the Rx bytes that the JSON interface shows for the polls in between,
// and devsim's fixed steps say what that sum must be.  And one night: a terminal under
// libfaketime crosses midnight while Prometheus scrapes; the totals run on across the
// rollover by exactly the device's counter movement.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <regex>

#include "testutil/faketime.h"
#include "testutil/http.h"
#include "testutil/net.h"
#include "testutil/station.h"
#include "testutil/zone.h"

using namespace std::chrono_literals;

namespace {

// A zone in which it is about noon now, so that no day rollover falls into the test.
std::string noonzone() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    int east = (12 - tm.tm_hour + 24) % 24;
    if (east > 12) east -= 24;
    return "VMT" + std::to_string(-east); // POSIX: the offset west of UTC
}

// One device and the terminal that polls it, in a directory of their own.
struct Poller {
    std::unique_ptr<TempDir> dir;
    std::unique_ptr<Devsim> dev;
    std::unique_ptr<Dravik> term;
    std::uint32_t rxstep;
    std::size_t records() const { return count(TempDir::read(dir->file("varlout.dat")), "time="); }
};

// Polls of the active log as the JSON interface shows them: (time, rx bytes).
std::vector<std::pair<std::int64_t, std::uint64_t>> jsonpolls(int port, const std::string &dev) {
    std::string body = httpbody(port, "/cgi-bin/plovapi?view=polls&device=" + dev);
    static const std::regex poll(R"(\{"time":(\d+),"marker":\d+,"seconds":-?\d+,"rx":(\d+),)");
    std::vector<std::pair<std::int64_t, std::uint64_t>> out;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), poll);
         it != std::sregex_iterator(); ++it)
        out.emplace_back(std::stoll((*it)[1]), std::stoull((*it)[2]));
    return out;
}

// The value and sample time of an instant query's result for one device.
bool promvalue(const std::string &body, const std::string &dev, double &ts, double &v) {
    std::regex re("\"device\":\"" + dev + R"re("[^}]*\},"value":\[([0-9.]+),"([0-9.]+)"\])re");
    std::smatch m;
    if (!std::regex_search(body, m, re)) return false;
    ts = std::stod(m[1]);
    v = std::stod(m[2]);
    return true;
}

class PrometheusLive : public ::testing::Test {
  protected:
    void TearDown() override {
        for (Process *p : {prom.get(), web.get()})
            if (p != nullptr && p->running()) {
                p->signal(SIGTERM);
                p->wait(30s);
            }
        for (Poller &s : stations)
            if (s.term && s.term->running()) {
                s.term->type("\x1b");
                s.term->wait(20s);
            }
    }

    // lighttpd serving site/cgi/plovapi with TZ=tz, until view=devices names dev; its
    // port, or 0 (with a failure) when it does not come up.
    int startweb(const std::string &tz, const std::string &dev) {
        // A free port may be taken again before the server binds it: then another one.
        int webport = 0;
        for (int attempt = 0; attempt < 5; ++attempt) {
            webport = freeport();
            site.write("lighttpd.conf",
                       "server.modules = (\"mod_alias\", \"mod_setenv\", \"mod_cgi\")\n"
                       "server.bind = \"127.0.0.1\"\nserver.port = " +
                           std::to_string(webport) + "\nserver.document-root = \"" +
                           site.file("www") + "\"\nserver.errorlog = \"" + site.file("error.log") +
                           "\"\nalias.url = (\"/cgi-bin/\" => \"" + site.file("cgi") +
                           "/\")\n$HTTP[\"url\"] == \"/cgi-bin/plovapi\" {\n"
                           "  cgi.assign = (\"\" => \"\")\n"
                           "  setenv.add-environment = (\"TZ\" => \"" +
                           tz + "\")\n}\n");
            web = std::make_unique<Process>(
                Command({"/usr/sbin/lighttpd", "-D", "-f", site.file("lighttpd.conf")})
                    .in(site.path())
                    .nokeys()
                    .tofiles(site.file("lighttpd.out"), site.file("lighttpd.err")));
            if (waitfor([&] { return !web->running() || served(webport, dev); }, 60s) &&
                web->running() && listens(web->pid(), webport))
                return webport;
        }
        ADD_FAILURE() << TempDir::read(site.file("lighttpd.err"))
                      << TempDir::read(site.file("error.log"));
        return 0;
    }
    static bool served(int webport, const std::string &dev) {
        return httpbody(webport, "/cgi-bin/plovapi?view=devices").find("\"" + dev + "\"") !=
               std::string::npos;
    }
    // Prometheus scraping the metrics every second; its port, or 0 (with a failure).
    int startprom(int webport) {
        site.write("prom/prometheus.yml",
                   "global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                   "scrape_configs:\n  - job_name: varlmon\n    metrics_path: /cgi-bin/plovapi\n"
                   "    params:\n      view: [metrics]\n    static_configs:\n"
                   "      - targets: ['127.0.0.1:" +
                       std::to_string(webport) + "']\n");
        for (int attempt = 0; attempt < 5; ++attempt) {
            const int promport = freeport();
            prom = std::make_unique<Process>(
                Command({"/usr/bin/prometheus", "--config.file=" + site.file("prom/prometheus.yml"),
                         "--storage.tsdb.path=" + site.file("prom/data"),
                         "--web.listen-address=127.0.0.1:" + std::to_string(promport),
                         "--log.level=warn"})
                    .in(site.file("prom"))
                    .nokeys()
                    .tofiles(site.file("prom/out"), site.file("prom/err")));
            if (waitfor([&] { return !prom->running() || !httpbody(promport, "/-/ready").empty(); },
                        120s) &&
                prom->running() && listens(prom->pid(), promport))
                return promport;
        }
        ADD_FAILURE() << TempDir::read(site.file("prom/err"));
        return 0;
    }

    TempDir site;
    std::vector<Poller> stations;
    std::unique_ptr<Process> web, prom;
};

TEST_F(PrometheusLive, RxCounterGrowsByTheJsonBytesBetweenPolls) {
    for (const char *server : {"/usr/sbin/lighttpd", "/usr/bin/prometheus"})
        if (access(server, X_OK) != 0)
            GTEST_SKIP() << server << " is not installed (scripts/deps.sh installs it)";
    const std::string tz = "TZ=" + noonzone();
    const std::uint32_t steps[2] = {1000, 2500};
    std::filesystem::create_directories(site.file("cgi"));
    std::filesystem::create_directories(site.file("www"));
    std::filesystem::create_directories(site.file("prom/data"));
    for (int i = 0; i < 2; ++i) {
        Poller s;
        s.rxstep = steps[i];
        s.dir = std::make_unique<TempDir>();
        s.dev = std::make_unique<Devsim>(
            *s.dir, std::vector<std::string>{"--step", std::to_string(steps[i]) + ",300"});
        s.dir->write("dravik.cfg", "port=2\r\ncom2=" + s.dev->slave() +
                                       "\r\nlogname=varlout.dat\r\nsumname=sumout.dat\r\n"
                                       "devname=wan/WAN0" +
                                       std::to_string(i + 1) + "\r\nqtime=2\r\n");
        std::string dev = "dev" + std::to_string(i + 1);
        std::filesystem::create_directories(site.file("devs/" + dev));
        site.write("devs/" + dev + "/plovix.cfg",
                   "logpath=" + s.dir->path() + "/\nqtime=2\nbandwidth=64000\n");
        s.term = std::make_unique<Dravik>(*s.dir, std::vector<std::string>{tz});
        stations.push_back(std::move(s));
    }
    site.write("cgi/plovapi.cfg", "devices=" + site.file("devs") + "/\n");
    std::filesystem::create_symlink(bin("plovapi"), site.file("cgi/plovapi"));

    const int webport = startweb(tz.substr(3), "dev2");
    ASSERT_NE(webport, 0);
    const int promport = startprom(webport);
    ASSERT_NE(promport, 0);

    for (Poller &s : stations) {
        ASSERT_TRUE(waitfor([&] { return s.term->saidout("BCC mode ..."); }));
        s.term->type("\r$stat on\r");
    }

    // Polls until each log holds at least want records, then stops them and waits until
    // the logs stay as they are; returns each device's last poll time (JSON).
    auto pollto = [&](std::size_t want) {
        for (Poller &s : stations)
            EXPECT_TRUE(waitfor([&] { return s.records() >= want; }, 120s));
        for (Poller &s : stations)
            s.term->type("$stat off\r");
        for (Poller &s : stations) {
            // Stopped once no record has come for longer than one poll interval.
            std::size_t seen = s.records();
            auto changed = std::chrono::steady_clock::now();
            EXPECT_TRUE(waitfor(
                [&] {
                    std::size_t now = s.records();
                    if (now != seen) {
                        seen = now;
                        changed = std::chrono::steady_clock::now();
                    }
                    return std::chrono::steady_clock::now() - changed > 3s;
                },
                120s));
        }
        std::vector<std::int64_t> last;
        for (int i = 0; i < 2; ++i) {
            auto polls = jsonpolls(webport, "dev" + std::to_string(i + 1));
            last.push_back(polls.empty() ? 0 : polls.back().first);
        }
        return last;
    };
    // Waits until Prometheus holds at least two samples of every device's Rx counter taken
    // after the logs stopped, then reads the counters with an instant query at that time.
    // (The time in an instant query's answer is the evaluation time, so the scrapes are
    // counted with count_over_time over the seconds since the stop.)
    auto readcounters = [&]() {
        const std::int64_t stopped = std::int64_t(std::time(nullptr)) + 1;
        std::string body;
        std::int64_t at = 0;
        EXPECT_TRUE(waitfor(
            [&] {
                at = std::int64_t(std::time(nullptr));
                if (at <= stopped) return false;
                body = httpbody(promport, "/api/v1/query?query=count_over_time("
                                          "varlmon_rx_bytes_total%5B" +
                                              std::to_string(at - stopped) +
                                              "s%5D)&time=" + std::to_string(at));
                double ts = 0, n1 = 0, n2 = 0;
                return promvalue(body, "dev1", ts, n1) && promvalue(body, "dev2", ts, n2) &&
                       n1 >= 2 && n2 >= 2;
            },
            180s))
            << body;
        body = httpbody(promport,
                        "/api/v1/query?query=varlmon_rx_bytes_total&time=" + std::to_string(at));
        std::vector<double> v(2);
        double ts = 0;
        EXPECT_TRUE(promvalue(body, "dev1", ts, v[0])) << body;
        EXPECT_TRUE(promvalue(body, "dev2", ts, v[1])) << body;
        return std::vector<std::uint64_t>{std::uint64_t(v[0]), std::uint64_t(v[1])};
    };

    std::vector<std::int64_t> t1 = pollto(3);
    std::vector<std::uint64_t> v1 = readcounters();
    for (Poller &s : stations)
        s.term->type("$stat on\r");
    std::size_t want = std::max(stations[0].records(), stations[1].records()) + 3;
    std::vector<std::int64_t> t2 = pollto(want);
    std::vector<std::uint64_t> v2 = readcounters();

    for (int i = 0; i < 2; ++i) {
        std::uint64_t sum = 0;
        std::size_t n = 0;
        for (auto [time, rx] : jsonpolls(webport, "dev" + std::to_string(i + 1)))
            if (time > t1[i] && time <= t2[i]) {
                sum += rx;
                ++n;
            }
        EXPECT_GE(n, 3u) << "dev" << i + 1;
        EXPECT_EQ(v2[i] - v1[i], sum) << "dev" << i + 1;
        EXPECT_EQ(sum, n * stations[i].rxstep) << "dev" << i + 1;
    }

    // What Prometheus scraped passes promtool's checks.
    std::string metrics = httpbody(webport, "/cgi-bin/plovapi?view=metrics");
    ASSERT_NE(metrics.find("varlmon_rx_bytes_total{device=\"dev2\"}"), std::string::npos);
    site.write("scrape.txt", metrics);
    EXPECT_EQ(std::system(("promtool check metrics < '" + site.file("scrape.txt") + "'").c_str()),
              0);
}

// The samples of one series over the last minutes: sample time (ms) to value.
std::map<long long, double> promrange(int promport, const std::string &series) {
    std::string body = httpbody(promport, "/api/v1/query?query=" + series + "%5B15m%5D&time=" +
                                              std::to_string(std::int64_t(std::time(nullptr))));
    static const std::regex sample(R"re(\[([0-9.]+),"([0-9.e+-]+)"\])re");
    std::map<long long, double> out;
    for (auto it = std::sregex_iterator(body.begin(), body.end(), sample);
         it != std::sregex_iterator(); ++it)
        out[std::llround(std::stod((*it)[1]) * 1000)] = std::stod((*it)[2]);
    return out;
}

TEST_F(PrometheusLive, TotalsRunOnAcrossMidnight) {
    for (const char *server : {"/usr/sbin/lighttpd", "/usr/bin/prometheus"})
        if (access(server, X_OK) != 0)
            GTEST_SKIP() << server << " is not installed (scripts/deps.sh installs it)";
    NEED_FAKETIME();
    NEED_STATION();
    Station st;
    st.config(2);
    ASSERT_TRUE(st.startdevice({"--step", "1000,300"}));
    for (const char *d : {"cgi", "www", "prom/data", "devs/night", "cache"})
        std::filesystem::create_directories(site.file(d));
    site.write("devs/night/plovix.cfg", "logpath=" + st.logs + "\nqtime=2\nbandwidth=64000\n");
    site.write("cgi/plovapi.cfg",
               "devices=" + site.file("devs") + "/\ncachedir=" + site.file("cache") + "/\n");
    std::filesystem::create_symlink(bin("plovapi"), site.file("cgi/plovapi"));
    const int webport = startweb("UTC", "night");
    ASSERT_NE(webport, 0);
    const int promport = startprom(webport);
    ASSERT_NE(promport, 0);

    // January: the program clock is UTC.  The rollover comes at 00:00:10.
    const std::int64_t midnight = utc(2026, 1, 6, 0, 0, 0);
    st.clock.set(midnight - 25);
    st.startterminal(st.clock.env());
    ASSERT_TRUE(waitfor(
        [&] {
            return std::filesystem::exists(st.file("05 12026.log")) &&
                   count(st.log(), "time=") >= 4;
        },
        180s))
        << st.tail();
    // Until Prometheus has scraped the fourth poll of the new day.
    std::int64_t newest = 0;
    {
        std::string log = st.log();
        std::size_t at = 0;
        for (int i = 0; i < 4; ++i)
            at = log.find("time=", at) + 5;
        newest = std::stoll(log.substr(at));
    }
    std::map<long long, double> polltimes;
    ASSERT_TRUE(waitfor(
        [&] {
            polltimes = promrange(promport, "varlmon_last_poll_timestamp_seconds");
            return !polltimes.empty() && polltimes.rbegin()->second >= double(newest);
        },
        180s));
    const auto totals = promrange(promport, "varlmon_rx_bytes_total");
    const auto counters = promrange(promport, "varlmon_rx_device_bytes");
    // The first scrape with a poll before midnight, and the last one.
    auto first = std::find_if(polltimes.begin(), polltimes.end(),
                              [&](auto &s) { return s.second < double(midnight); });
    ASSERT_NE(first, polltimes.end()) << "no scrape before midnight";
    auto last = std::prev(polltimes.end());
    ASSERT_GE(last->second, double(midnight + 10));
    for (long long at : {first->first, last->first}) {
        ASSERT_EQ(totals.count(at), 1u) << at;
        ASSERT_EQ(counters.count(at), 1u) << at;
    }
    const double moved = counters.at(last->first) - counters.at(first->first);
    const double counted = totals.at(last->first) - totals.at(first->first);
    EXPECT_GT(moved, 0);
    EXPECT_EQ(std::fmod(moved, 1000), 0) << moved;
    EXPECT_EQ(counted, moved);

    // The JSON's bytes of the polls between the two scrapes, across both days.
    std::uint64_t json = 0;
    for (const char *date : {"05/01/2026", "06/01/2026"}) {
        std::string body =
            httpbody(webport, std::string("/cgi-bin/plovapi?view=polls&date=") + date);
        static const std::regex poll(R"(\{"time":(\d+),"marker":\d+,"seconds":-?\d+,"rx":(\d+),)");
        for (auto it = std::sregex_iterator(body.begin(), body.end(), poll);
             it != std::sregex_iterator(); ++it) {
            const double t = std::stod((*it)[1]);
            if (t > first->second && t <= last->second) json += std::stoull((*it)[2]);
        }
    }
    EXPECT_EQ(double(json), counted);
}

} // namespace
