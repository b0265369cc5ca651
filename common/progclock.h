// The program clock's rule, shared by the terminal (which reads the clock) and the report
// programs (which turn marker values back into real time).  A reading takes the machine's local
// date and time to the second, counts them as seconds since 1970-01-01 00:00:00 as though they were
// UTC, and takes 3600 seconds off while US summer time (old rule) is in force: from 02:00 on the
// first Sunday in April to 02:00 on the last Sunday in October, both in the local time as read.  A
// value goes back to a clock string with clockstring() (plain UTC breakdown), so in
// summer the terminal's clock strings run one hour behind the wall clock.  Values are 64
// bits inside the program; the marker line stores them as unsigned 32-bit decimal.
#pragma once
#include <cstdint>

// Clock value of a local date and time (month 1..12, day 1..31).
std::int64_t progclockof(int year, int month, int day, int hour, int min, int sec);

// True when the local date and time lies in the summer-time span above.
bool summertime(int year, int month, int day, int hour);
