// The rules of an interval between two poll records, shared by the report and the JSON
// interface: how many bytes a running byte counter of the device moved (the counter
// rule), whether the interval is a gap in the polling (the gap rule), and how many days
// an interval between two sum records counts for, and whether an interval moved more
// than the channel can carry (the capacity rule).  Callers: the log scan (delta rows),
// the load chart, the summary chart (average over the days), and the JSON interface and
// the metrics (api/apilog.h, in the real seconds between two records).  Pure functions.
#pragma once
#include <cstdint>

// Bytes between reading prev (taken at time value tprev) and reading cur (at tcur).
// A counter that rose gives the plain difference.  A counter that fell either wrapped
// past 4294967295 or the device restarted: when the difference modulo 2^32 is no more
// than the channel carries between the two readings (bandwidth / 8 bytes a second times
// the seconds between them) it was a wrap and that difference is the answer; otherwise
// the device counted cur bytes since its restart.
std::uint32_t counterdelta(std::uint32_t prev, std::uint32_t cur, std::uint32_t tprev,
                           std::uint32_t tcur, std::int32_t bandwidth);

// The gap rule of the charts and the JSON interface: an interval between two records of
// more than 2 x qtime seconds (the terminal was not polling), or of zero or fewer seconds
// (the program clock stepped back), is a gap and is not drawn as traffic.
bool intervalgap(std::int64_t seconds, std::int32_t qtime);

// The capacity rule of the charts, the polls view and the metrics: an interval whose
// bytes (in either direction, by the counter rule) exceed (bandwidth / 8, truncated) x
// (seconds + 1) is over: the device gave a counter that no traffic of the channel can
// explain, so the interval is no figure.  The second more allows for the markers being
// whole seconds.  A bandwidth under 8 bit/s, or an interval of fewer than 0 seconds (the
// clock stepped back), carries nothing, so any byte is over.  The caller keeps the interval's later
// record as the base of the next interval.
bool intervalover(std::uint32_t bytes, std::int64_t seconds, std::int32_t bandwidth);

// The days an interval between two sum records counts for: max(1, seconds / 86400
// rounded to the nearest whole number), so a night without a sum record does not count
// two days of traffic as one.
std::uint64_t intervaldays(std::int64_t seconds);
