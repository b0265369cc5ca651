// Test helper: statistics logs and sum files written the way the terminal writes them,
// laid out by the poll-record module (common/pollrecord.h): every line ends with its line
// end, the device's prompt (no line end) stands in front of each marker line, the counter
// lines stand where the readers look for them.  tests/fixtures/golden.log is makelog of
// goldenpolls, byte for byte.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/pollrecord.h"

struct LogPoll {
    std::uint32_t time;
    std::uint32_t rx;
    std::uint32_t tx;
};

// The prompt the device shows between polls.
inline const std::string logprompt = recprompt;

// One poll record: the marker line "time=T" and the device's answer (11 lines after the
// marker, CR LF each), without the prompt in front of it and without the prompt after it.
inline std::string logrecord(std::uint32_t time, const std::string &rxline,
                             const std::string &txline) {
    return recordtext(time, "wan/WAN01", rxline, txline,
                      {"Port wan/WAN01 is up, line protocol is up", // 2
                       "Statistics since last clear:",              // 3
                       "  Rx packets       : 120",                  // 5
                       "  Rx errors        : 0",                    // 6
                       "  Rx dropped       : 0",                    // 7
                       "  Rx overruns      : 0",                    // 8
                       "  Tx packets       : 98",                   // 9
                       "  Tx errors        : 0"});                  // 11
}

inline std::string logrecord(const LogPoll &p) {
    return logrecord(p.time, counterline("  Rx bytes         ", p.rx),
                     counterline("  Tx bytes         ", p.tx));
}

// A statistics log (or daily log): a prompt before every record and one at the end.
inline std::string makelog(const std::vector<LogPoll> &polls) {
    std::string log;
    for (const LogPoll &p : polls)
        log += logprompt + logrecord(p);
    return log + logprompt;
}

// A sum file: one record per day, each copied from its marker line to the end of its day's
// log (ending with the prompt) and followed by a line end.
inline std::string makesumfile(const std::vector<LogPoll> &days) {
    std::string sum;
    for (const LogPoll &p : days)
        sum += logprompt + logrecord(p) + logprompt + reclineend;
    return sum;
}

// The polls of the committed golden log (tests/fixtures/golden.log, 1300 bytes): four
// records 121 s apart from 1999-01-01 00:00:00, the receive counter wrapping past
// 4294967295 between the second and the third; tests/fixtures/golden.hist holds the
// history rows the scan makes of it.
inline const std::vector<LogPoll> goldenpolls = {{915148800u, 4294966000u, 500u},
                                                 {915148921u, 4294967000u, 700u},
                                                 {915149042u, 704u, 900u},
                                                 {915149163u, 1704u, 1100u}};

// A committed fixture file, byte for byte.
inline std::string fixturefile(const std::string &name) {
    std::string path = std::string(VARLMON_SRC) + "/tests/fixtures/" + name;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    std::string text;
    if (f == nullptr) return text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        text.append(buf, n);
    std::fclose(f);
    return text;
}
