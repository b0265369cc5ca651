// The terminal's clock readings.  readclock() reads the machine's local date and time
// and turns them into a program clock value by the rule of common/progclock.h; the
// markers, clock strings, daily names and the rollover window use it.
#pragma once
#include <cstdint>

#include "common/progclock.h"

// Reads the program clock now.
std::int64_t readclock();
