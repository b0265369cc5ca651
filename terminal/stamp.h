// The time put before each line on the console and in the session log when timestamps
// are on, and before the state lines of an interactive console: the real local time (not
// the program clock) in ISO 8601 with milliseconds and the zone's offset,
// "2026-12-25T22:37:09.123+01:00".  Nothing of it goes into the statistics log.
#pragma once
#include <ctime>
#include <string>

// The stamp of a broken-down local time, its milliseconds and its offset east of UTC in
// seconds.
std::string isotime(const std::tm &t, int ms, long gmtoff);

// The stamp of now.
std::string nowstamp();
