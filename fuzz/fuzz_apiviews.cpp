// Fuzz target: every view of the JSON interface over a fuzzed log.  The input's first two
// bytes pick the device's qtime and bandwidth from edge values (0, negative, the largest,
// a byte a second); the rest is written as the device's statistics log, as a daily log and
// as its sum file.  Every view then answers 200 with one JSON value (the metrics with
// their text format); in the polls view an interval over the channel's capacity or a gap
// has no shares; and the metrics' byte totals are the totals view's, which hold at least
// the bytes of the polls view's intervals that are not over, of the active log and of the
// daily log (and the interval between them, when the active log's day is the later).
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "api/plovapi.h"
#include "fuzz/apicheck.h"
#include "fuzz/fuzzenv.h"

namespace {

const char *const qtimes[] = {"120", "1", "2", "0", "-5", "2147483647", "60", "86400"};
const char *const bandwidths[] = {"64000",  "0",          "7",    "8",
                                  "-64000", "2147483647", "9600", "2048000"};

constexpr std::int64_t now = 1797934500; // 22/12/2026 11:35 (UTC)

std::string request(const std::string &query, int want = 200) {
    std::ostringstream out;
    const int status = apirequest(query.c_str(), fuzzenv::workdir(), now, out);
    apicheck::Response r = apicheck::checkresponse(out.str(), status);
    FUZZ_CHECK(status == want);
    return r.body;
}

// The number behind key at or after from in s; from moves behind it.  False for "null".
bool numberafter(const std::string &s, const char *key, std::size_t &from, std::string &text) {
    std::size_t at = s.find(key, from);
    FUZZ_CHECK(at != std::string::npos);
    at += std::strlen(key);
    std::size_t end = s.find_first_of(",}", at);
    FUZZ_CHECK(end != std::string::npos);
    text = s.substr(at, end - at);
    from = end;
    return text != "null";
}

// Checks the items of a polls answer; returns the bytes of the intervals not over.
void checkpolls(const std::string &body, unsigned long long &rx, unsigned long long &tx) {
    rx = tx = 0;
    const std::size_t start = body.find("\"polls\":[");
    FUZZ_CHECK(start != std::string::npos);
    const std::size_t stop = body.find("],\"rx\":{\"max\":", start);
    FUZZ_CHECK(stop != std::string::npos);
    std::size_t at = start;
    while ((at = body.find("{\"time\":", at)) != std::string::npos && at < stop) {
        std::string r, t, rs, ts, gap, over;
        numberafter(body, "\"rx\":", at, r);
        numberafter(body, "\"tx\":", at, t);
        const bool rxshare = numberafter(body, "\"rxshare\":", at, rs);
        const bool txshare = numberafter(body, "\"txshare\":", at, ts);
        numberafter(body, "\"gap\":", at, gap);
        numberafter(body, "\"over\":", at, over);
        FUZZ_CHECK(gap == "true" || gap == "false");
        FUZZ_CHECK(over == "true" || over == "false");
        if (gap == "true" || over == "true") FUZZ_CHECK(!rxshare && !txshare);
        if (over == "false") {
            rx += std::stoull(r);
            tx += std::stoull(t);
        }
    }
}

unsigned long long metric(const std::string &body, const std::string &name) {
    const std::string key = name + "{device=\"default\"} ";
    std::size_t at = body.find(key);
    FUZZ_CHECK(at != std::string::npos);
    return std::stoull(body.substr(at + key.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzenv::enterworkdir();
    setenv("TZ", "Europe/Berlin", 1);
    std::filesystem::create_directories(fuzzenv::workdir() + "/devs/default");
    std::filesystem::create_directories(fuzzenv::workdir() + "/logs");
    fuzzenv::writefile("plovapi.cfg", "devices=devs\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 2) return 0;
    const std::string cfg = "logpath=" + fuzzenv::workdir() +
                            "/logs/\nqtime=" + qtimes[data[0] % 8] +
                            "\nbandwidth=" + bandwidths[data[1] % 8] + "\n";
    fuzzenv::writefile("devs/default/plovix.cfg", cfg);
    const std::string_view log(reinterpret_cast<const char *>(data) + 2, size - 2);
    fuzzenv::writefile("logs/varlout.dat", log);
    fuzzenv::writefile("logs/21122026.log", log);
    fuzzenv::writefile("logs/sumout.dat", log);

    request("view=devices");
    request("view=settings");
    request("view=days");
    request("view=latest");
    request("view=sumdays&days=366");
    request("view=sumdays&days=1");
    unsigned long long rx = 0, tx = 0, drx = 0, dtx = 0;
    checkpolls(request("view=polls"), rx, tx);
    checkpolls(request("view=polls&log=21122026.log"), drx, dtx);
    FUZZ_CHECK(rx == drx && tx == dtx); // the same bytes under either name
    request("view=polls&date=21/12/2026");
    request("view=totals&by=day&count=366");
    request("view=totals&by=month");
    const std::string years = request("view=totals&by=year&count=10000");
    unsigned long long yrx = 0, ytx = 0;
    for (std::size_t at = 0; years.find("{\"period\":", at) != std::string::npos;) {
        std::string r, t;
        at = years.find("{\"period\":", at);
        if (numberafter(years, "\"rx\":", at, r)) yrx += std::stoull(r);
        if (numberafter(years, "\"tx\":", at, t)) ytx += std::stoull(t);
    }
    const std::string metrics = request("view=metrics&device=default");
    FUZZ_CHECK(metrics == request("view=metrics"));
    FUZZ_CHECK(metric(metrics, "varlmon_rx_bytes_total") == yrx);
    FUZZ_CHECK(metric(metrics, "varlmon_tx_bytes_total") == ytx);
    FUZZ_CHECK(yrx >= rx + drx && ytx >= tx + dtx);
    return 0;
}
