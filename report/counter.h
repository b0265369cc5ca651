// The counter rule of the report: how many bytes moved between two readings of one of
// the device's running byte counters.  Used by the log scan (delta rows), by the
// summary chart (average over the days) and by the JSON interface and the metrics
// (api/apilog.h, in the real seconds between two records).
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
