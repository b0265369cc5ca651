// Test helper: statistics logs and sum files written the way the terminal writes them.
// Every line ends in CR LF; the device's prompt "[Save] bcc> " (no line end) stands in
// front of each marker line; the receive counter is on the 4th and the transmit counter
// on the 10th line after the marker, each behind a ":".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct LogPoll {
    std::uint32_t time;
    std::uint32_t rx;
    std::uint32_t tx;
};

// The prompt the device shows between polls.
inline const std::string logprompt = "[Save] bcc> ";

// One poll record: the marker line "time=T" and the device's answer (11 lines after the
// marker, CR LF each), without the prompt in front of it and without the prompt after it.
inline std::string logrecord(std::uint32_t time, const std::string &rxline,
                             const std::string &txline) {
    std::string r = "time=" + std::to_string(time) + "\r\n";
    r += "sh dev wan/WAN01\r\n";                          // 1: the echo of the poll command
    r += "Port wan/WAN01 is up, line protocol is up\r\n"; // 2
    r += "Statistics since last clear:\r\n";              // 3
    r += rxline + "\r\n";                                 // 4: receive counter
    r += "  Rx packets       : 120\r\n";                  // 5
    r += "  Rx errors        : 0\r\n";                    // 6
    r += "  Rx dropped       : 0\r\n";                    // 7
    r += "  Rx overruns      : 0\r\n";                    // 8
    r += "  Tx packets       : 98\r\n";                   // 9
    r += txline + "\r\n";                                 // 10: transmit counter
    r += "  Tx errors        : 0\r\n";                    // 11
    return r;
}

inline std::string logrecord(const LogPoll &p) {
    return logrecord(p.time, "  Rx bytes         : " + std::to_string(p.rx),
                     "  Tx bytes         : " + std::to_string(p.tx));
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
        sum += logprompt + logrecord(p) + logprompt + "\r\n";
    return sum;
}
