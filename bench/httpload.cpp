// httpload: a small HTTP load client for the web benchmarks.  A number of clients (one
// thread each) send GET requests to 127.0.0.1:PORT one after another, each on a new
// HTTP/1.0 connection as a browser's single request to a CGI would, for a number of
// seconds; the paths given are taken in turn.  With --keepalive each client sends its
// requests on one connection kept alive (HTTP/1.1), as a browser's page or a Prometheus
// scrape does, connecting again whenever the server closes it.  A request counts as done when the
// answer is complete (read to the end, as long as its Content-Length says when there is one) with
// the expected status; anything else counts as failed.  Prints one line:
//   requests N failed F seconds S rate R p50 A p99 B
// where R is done requests per second, A and B the median and the 99th percentile of the
// time from connect to the end of a done request's answer, in milliseconds.  Exit status 0 when
// nothing failed and at least one request was done, 1 otherwise, 2 on bad arguments.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testutil/http.h" // the tests' HTTP client: one reading of a whole answer

namespace {

struct Options {
    int port = 0;
    int clients = 16;
    double seconds = 5;
    int status = 200;
    bool keepalive = false;
    std::vector<std::string> paths;
};

const char *usage =
    "usage: httpload --port N [--clients N] [--seconds S] [--status N] [--keepalive] PATH...\n";

bool parse(int argc, char **argv, Options &o) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](double &v) {
            if (i + 1 >= argc) return false;
            char *end = nullptr;
            v = std::strtod(argv[++i], &end);
            return end != argv[i] && *end == '\0' && v > 0;
        };
        double v = 0;
        if (a == "--port" || a == "--clients" || a == "--seconds" || a == "--status") {
            if (!value(v)) return false;
            if (a == "--port") o.port = int(v);
            if (a == "--clients") o.clients = int(v);
            if (a == "--seconds") o.seconds = v;
            if (a == "--status") o.status = int(v);
        } else if (a == "--keepalive") {
            o.keepalive = true;
        } else if (!a.empty() && a[0] == '/') {
            o.paths.push_back(a);
        } else {
            return false;
        }
    }
    return o.port > 0 && o.port < 65536 && o.clients > 0 && o.clients <= 1024 && !o.paths.empty();
}

// One request (on conn when kept alive); true when the answer is complete and has the
// expected status.
bool request(int port, HttpConnection *conn, const std::string &path, int status) {
    HttpAnswer a = conn != nullptr ? conn->get(path) : httpget(port, path, 60);
    return a.ok && a.status == status;
}

} // namespace

int main(int argc, char **argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(usage, stderr);
        return 2;
    }
    std::atomic<long> done{0}, failed{0};
    const auto start = std::chrono::steady_clock::now();
    const auto until = start + std::chrono::duration<double>(o.seconds);
    std::vector<std::thread> clients;
    std::vector<std::vector<double>> times(std::size_t(o.clients)); // ms, each client's own
    for (int c = 0; c < o.clients; ++c)
        clients.emplace_back([&, c] {
            HttpConnection conn(o.port, 60);
            for (std::size_t i = std::size_t(c); std::chrono::steady_clock::now() < until; ++i) {
                const auto t0 = std::chrono::steady_clock::now();
                if (request(o.port, o.keepalive ? &conn : nullptr, o.paths[i % o.paths.size()],
                            o.status)) {
                    ++done;
                    times[std::size_t(c)].push_back(std::chrono::duration<double, std::milli>(
                                                        std::chrono::steady_clock::now() - t0)
                                                        .count());
                } else {
                    ++failed;
                }
            }
        });
    for (std::thread &t : clients)
        t.join();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> all;
    for (const std::vector<double> &t : times)
        all.insert(all.end(), t.begin(), t.end());
    std::sort(all.begin(), all.end());
    auto quantile = [&](double q) {
        return all.empty() ? 0.0
                           : all[std::min(all.size() - 1, std::size_t(q * double(all.size())))];
    };
    std::printf("requests %ld failed %ld seconds %.3f rate %.1f p50 %.3f p99 %.3f\n", done.load(),
                failed.load(), secs, double(done.load()) / secs, quantile(0.5), quantile(0.99));
    return failed.load() == 0 && done.load() > 0 ? 0 : 1;
}
