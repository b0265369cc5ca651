// The terminal's two clocks.  readclock() reads the machine's local date and time and
// turns them into a program clock value by the rule of common/progclock.h; the markers,
// clock strings, daily names and the rollover window use it.  nowms() reads the monotonic
// clock, which no change of the wall clock moves; intervals and timeouts use it.
#pragma once
#include <cstdint>

#include "common/progclock.h"

// Reads the program clock now.
std::int64_t readclock();

// Milliseconds of the monotonic clock (from an arbitrary start).
std::int64_t nowms();

// Whole seconds of the monotonic clock.
inline std::int64_t nowsec() {
    return nowms() / 1000;
}
