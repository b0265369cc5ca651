// The terminal's program state, shared by the main loop, the operator commands and the
// day rollover.  All of it is zero at start-up; it lives only in memory.
#pragma once
#include <cstdint>

extern std::int16_t statflag;  // statistics mode: poll and log while non-zero
extern std::int16_t quietmode; // quiet mode: device output and poll times not shown
extern std::int64_t time0;     // reading from which the current clock string was made
extern std::int64_t time1;     // time of the last poll (or of "stat on")
extern std::int64_t time2;     // reading of the current loop pass
extern char lognamenew[80];    // daily name for the statistics log now being written
extern bool done;              // ESC typed: the loop ends after this pass
extern bool savelog;           // once-only flag of the day rollover

// Everything back to its start-up value (tests).
void statereset();
