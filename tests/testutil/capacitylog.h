// Test helper: one statistics log that walks the edges of the capacity rule, with what each
// of its intervals must give in the load charts and in the polls view.  120 s polls on
// 64000 bit/s (8000 bytes a second, ulmaxvalue 960000): at capacity (the seconds and one
// more), a second's bytes more, a transmit counter that jumps to the top (a device that
// gives 4294967295), the interval after it, a rise over an hour's hole that the hole
// explains, the poll right after that hole, and a rise that even the hole does not explain.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "testutil/logfixture.h"

struct CapacityStep {
    const char *why;
    std::uint32_t after; // seconds since the record before
    std::uint32_t rx;    // bytes the receive counter rose by
    bool txtop;          // the transmit counter jumps to 4294967295 (else it stays)
    bool gap, over;      // by the gap rule and the capacity rule
    int rxheight;        // the Rx chart's column in pixels (0 under a mark)
    const char *rxshare; // the polls view's shares
    const char *txshare;
};

inline constexpr std::uint32_t capacityqtime = 120;
inline constexpr std::int32_t capacitybandwidth = 64000;
inline constexpr std::uint32_t capacitytop = 4294967295u;

inline const std::vector<CapacityStep> capacitysteps = {
    {"at capacity", 120, 121 * 8000, false, false, false, 270, "100.83", "0.00"},
    {"capacity plus one second", 120, 122 * 8000, false, false, true, 0, "null", "null"},
    {"far over", 120, 96000, true, false, true, 0, "null", "null"},
    {"after the over interval", 120, 96000, false, false, false, 27, "10.00", "0.00"},
    {"a rise over a hole", 3600, 3601 * 8000, false, true, false, 0, "null", "null"},
    {"right after the hole", 120, 96000, false, false, false, 27, "10.00", "0.00"},
    {"past the hole's capacity", 3600, 3602 * 8000, false, true, true, 0, "null", "null"},
};

// The records of the log from t0 on: the first one, then one per step.
inline std::vector<LogPoll> capacitypolls(std::uint32_t t0) {
    std::vector<LogPoll> polls = {{t0, 0, 0}};
    for (const CapacityStep &s : capacitysteps) {
        LogPoll p = polls.back();
        p.time += s.after;
        p.rx += s.rx;
        if (s.txtop) p.tx = capacitytop;
        polls.push_back(p);
    }
    return polls;
}
