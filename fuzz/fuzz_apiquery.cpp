// Fuzz target: the JSON interface's query (parseapiquery) checked against a plain reading
// of its rules, and the whole request (apirequest) answered for it on a small site of two
// devices with logs, a sum file and a daily log: "name=value" pairs joined by "&", "+"
// a space, "%hh" an escape; a broken escape or a decoded NUL makes the query bad; the
// first value of a name counts; an empty name is passed over.  Every answer is a
// complete CGI response whose body is one JSON value (or the metrics text), whatever the
// query asks for.  The input is the raw query, up to its first NUL byte.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "api/apiquery.h"
#include "api/plovapi.h"
#include "common/pollrecord.h"
#include "fuzz/apicheck.h"
#include "fuzz/fuzzenv.h"

namespace {

// Decodes a name or a value; false for a broken escape or a NUL.  The text runs from one
// "%" to the next; each "%" must be followed by two hexadecimal digits.
bool plaindecode(const std::string &in, std::string &out) {
    auto xdigit = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    out.clear();
    std::size_t i = 0;
    while (i <= in.size()) {
        const std::size_t pct = in.find('%', i);
        std::string plain = in.substr(i, pct == std::string::npos ? std::string::npos : pct - i);
        std::replace(plain.begin(), plain.end(), '+', ' ');
        out += plain;
        if (pct == std::string::npos) break;
        if (pct + 2 >= in.size() || !xdigit(in[pct + 1]) || !xdigit(in[pct + 2])) return false;
        out += char(std::stoi(in.substr(pct + 1, 2), nullptr, 16));
        i = pct + 3;
    }
    return out.find('\0') == std::string::npos;
}

bool plainparse(const std::string &query, std::map<std::string, std::string> &values) {
    std::size_t at = 0;
    while (at < query.size()) {
        std::size_t amp = query.find('&', at);
        std::string pair =
            query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
        at = amp == std::string::npos ? query.size() : amp + 1;
        std::size_t eq = pair.find('=');
        std::string name, value;
        if (!plaindecode(pair.substr(0, eq), name)) return false;
        if (eq != std::string::npos && !plaindecode(pair.substr(eq + 1), value)) return false;
        if (!name.empty()) values.emplace(name, value);
    }
    return true;
}

std::string logof(std::uint32_t t0, int n, std::uint32_t step) {
    std::string log = recprompt;
    for (int i = 0; i < n; ++i) {
        std::uint32_t c = std::uint32_t(i) * step;
        log += recordtext(t0 + 120u * std::uint32_t(i), "wan/WAN01",
                          counterline("  Bytes received   ", c),
                          counterline("  Bytes transmitted", c / 2), {}) +
               recprompt;
    }
    return log;
}

void makesite() {
    const std::string dir = fuzzenv::workdir();
    std::filesystem::create_directories(dir + "/devs/default");
    std::filesystem::create_directories(dir + "/devs/other");
    std::filesystem::create_directories(dir + "/logs");
    fuzzenv::writefile("plovapi.cfg", "devices=devs\nreporturl=@DEVICE@/cgi-bin/plovix\n");
    fuzzenv::writefile("devs/default/plovix.cfg", "logpath=" + dir + "/logs/\nqtime=120\n");
    fuzzenv::writefile("devs/default/dravik.cfg", "devname=wan/WAN01\r\n");
    fuzzenv::writefile("devs/other/plovix.cfg",
                       "logpath=" + dir + "/logs/o-\nqtime=60\nbandwidth=9600\n");
    // 22/12/2026 from 10:00 (UTC); a daily log of the day before; three sum records.
    fuzzenv::writefile("logs/varlout.dat", logof(1797933600u, 6, 480000u));
    fuzzenv::writefile("logs/21122026.log", logof(1797847200u, 4, 4000000000u));
    fuzzenv::writefile("logs/sumout.dat", logof(1797724810u, 3, 60000000u));
    fuzzenv::writefile("logs/o-varlout.dat", logof(1797933600u, 3, 1200u));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzenv::enterworkdir();
    setenv("TZ", "Europe/Berlin", 1);
    makesite();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string raw(reinterpret_cast<const char *>(data), strnlen((const char *)data, size));
    ApiQuery q = parseapiquery(raw.c_str());
    std::map<std::string, std::string> want;
    const bool good = plainparse(raw, want);
    FUZZ_CHECK(good == q.error.empty());
    if (good) FUZZ_CHECK(want == q.values);

    std::ostringstream out;
    const int status = apirequest(raw.c_str(), fuzzenv::workdir(), 1797934500, out);
    apicheck::checkresponse(out.str(), status);
    if (!good) FUZZ_CHECK(status == 400);
    return 0;
}
