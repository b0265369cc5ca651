// The report's pages as the tests expect them: the frame every page has, the log line of
// a request, and statistics logs and sum files of given counters, for test_plovix (the
// program run as a CGI program) and test_plovshow (the page function in one process).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testutil/logfixture.h"

namespace plovixpage {

inline const std::string head = "Content-Type: text/html\n\n<html><body>";
inline const std::string tail = "</body></html>";

inline std::string logline(const std::string &path, unsigned bandwidth = 64000) {
    return "<p>Log file name: " + path + "<br>Channel Bandwidth: " + std::to_string(bandwidth) +
           "<br><br></p>";
}

// Polls 121 s apart from 1999-01-01 00:00 UTC with the given receive counters (each
// transmit counter 100 above).
inline std::vector<LogPoll> polls(const std::vector<std::uint32_t> &rx) {
    std::vector<LogPoll> p;
    std::uint32_t t = 915148800;
    for (std::uint32_t v : rx) {
        p.push_back({t, v, v + 100});
        t += 121;
    }
    return p;
}

// One sum record per day from 1999-01-01 on, each at 23:58 UTC.
inline std::vector<LogPoll> days(int n) {
    std::vector<LogPoll> d;
    for (int i = 0; i < n; ++i)
        d.push_back(
            {915235080u + 86400u * unsigned(i), 1000000u * unsigned(i), 3000000u * unsigned(i)});
    return d;
}

} // namespace plovixpage
