// Clock strings: the 24-character text form "Www Mmm dd hh:mm:ss yyyy" of a point in time.
// A stored time value (a poll record's seconds) is broken down as UTC with no zone and no
// summer-time step, on any machine; the current time is broken down with the machine's
// local zone.  Results live in static buffers that the next call of the same helper
// overwrites.
#pragma once
#include <cstdint>

// English month abbreviations, indexed by month number - 1.
extern const char *const monthes[12];

// Clock string of a stored time value (seconds since 1970-01-01 00:00:00, broken down as
// UTC).  Values before 1970 or past year 9999 give "Thu Jan 01 00:00:00 1970"-style
// text of the nearest representable day, never more than 24 characters.
const char *clockstring(std::int64_t t);

// Clock string of the current local time of this machine.
const char *localclockstring();

// Day text "dd Mon yyyy" (words 3, 2 and 5) of a clock string, in a static buffer.
const char *daytext(const char *clock);
