// The daily log's name, written by the terminal's day rollover and read back by the JSON
// interface (and matched by the package's clean-up rule): the day as two digits, the
// month right-aligned in two places (a space before 1..9), the year as four digits and
// ".log", for example "05 11999.log" or "22122026.log"; a name already taken gets a
// variant before ".log": "22122026-2.log", "22122026-3.log", ...  This is the one place
// that knows the format.
#pragma once
#include <cstdint>
#include <string>

// The daily name of a date (month 1..12).
std::string dailylogname(int day, int month, int year);

// The n-th variant of a daily name: n 1 is the name itself, n 2 turns "x.log" into
// "x-2.log" (a name without ".log" gets "-2" at its end).
std::string lognamevariant(const std::string &name, int n);

// The date of a daily name, variants included, as a day number (days since
// 1970-01-01); false for any other name, and for dates that do not exist (31/02).
bool dailylogday(const std::string &name, std::int64_t &day);

// The date and the variant number of a daily name: 1 for the name itself, n for "-n"; false
// for any other name (also "-0", "-1" and numbers with a leading zero, which the terminal
// never writes).
bool dailylogday(const std::string &name, std::int64_t &day, int &variant);

// The variant number alone: that of dailylogday, 0 for a name that has none.
int dailylogvariant(const std::string &name);
