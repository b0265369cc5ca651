// The day of the program clock (common/progclock.h) as the daily rollover and the readers
// of the sum file count it.  The terminal rolls the statistics log over from rolltime on
// (00:00:10), so the day's last poll, which becomes the sum record, can carry a marker a
// few seconds after midnight of the next date; sumdayedge bounds those seconds: the end of
// the rollover's window, 00:00:10 to 00:00:19.  Callers: the terminal's rollover
// (terminal/rollover.h, which keeps its longest wait inside the window) and the JSON
// interface's sum views (api/).  Pure functions of clock values.
#pragma once
#include <cstdint>

inline constexpr std::int64_t rolltime = 10;   // earliest second of the day to roll
inline constexpr std::int64_t sumdayedge = 20; // the window's end: a sum record before it
                                               // belongs to the day before

// Program-clock day of a clock value (days since 1970-01-01; floor for values before).
std::int64_t clockday(std::int64_t t);

// The day a sum record counts for: the day before its marker's date when the marker lies
// in the first sumdayedge seconds after midnight (the rollover of that night wrote it),
// else that date.
std::int64_t sumrecordday(std::uint32_t marker);
