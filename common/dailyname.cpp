/*
 * Builds and parses the names of daily logs. Parsing goes in two layers: the first reads the date
 * from the fixed first eight characters and tolerates other text before the extension, and the
 * second calls it and then accepts only a well-formed variant number there. The number-only helper
 * rests on the second.
 */
#include "common/dailyname.h"

#include <chrono>
#include <cstdio>

namespace {

// n decimal digits of s from position from.
bool digits(const std::string &s, std::size_t from, std::size_t n, int &value) {
    // The caller must have checked the length, as no bound is tested here.
    value = 0;
    for (std::size_t i = from; i < from + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

constexpr char ext[] = ".log";

} // namespace

std::string dailylogname(int day, int month, int year) {
    char name[32];
    std::snprintf(name, sizeof name, "%02d%2d%04d%s", day, month, year, ext);
    return name;
}

std::string lognamevariant(const std::string &name, int n) {
    if (n <= 1) return name;
    std::string suffix = "-" + std::to_string(n);
    // A name shorter than the extension has no place for it, so the suffix goes at the end.
    std::size_t dot = name.size() >= 4 ? name.size() - 4 : std::string::npos;
    if (dot != std::string::npos && name.compare(dot, 4, ext) == 0)
        return name.substr(0, dot) + suffix + ext;
    return name + suffix;
}

bool dailylogday(const std::string &name, std::int64_t &day) {
    // Twelve is two day, two month and four year characters plus the extension; the fixed offsets
    // below rely on it.
    if (name.size() < 12 || name.compare(name.size() - 4, 4, ".log") != 0) return false;
    std::string middle = name.substr(8, name.size() - 12);
    // A ninth digit would leave the year's end unclear.
    if (!middle.empty() && middle[0] >= '0' && middle[0] <= '9') return false;
    int d = 0, m = 0, y = 0;
    if (!digits(name, 0, 2, d) || !digits(name, 4, 4, y)) return false;
    if (name[2] == ' ') {
        if (!digits(name, 3, 1, m)) return false;
    } else if (!digits(name, 2, 2, m)) {
        return false;
    }
    const std::chrono::year_month_day date{std::chrono::year{y}, std::chrono::month(unsigned(m)),
                                           std::chrono::day(unsigned(d))};
    if (!date.ok()) return false; // also no 31/02
    // Days count from 1970, so "02 11970.log" gives 1.
    day = std::chrono::sys_days{date}.time_since_epoch().count();
    return true;
}

// The day is already stored when a bad variant makes this return false, so use the outputs only on
// true.
bool dailylogday(const std::string &name, std::int64_t &day, int &variant) {
    if (!dailylogday(name, day)) return false;
    std::string middle = name.substr(8, name.size() - 12);
    variant = 1;
    if (middle.empty()) return true;
    // Ten characters are the dash and nine digits, so the number fits a 32-bit integer.
    if (middle.size() < 2 || middle.size() > 10 || middle[0] != '-' || middle[1] == '0')
        return false;
    long n = 0;
    for (std::size_t i = 1; i < middle.size(); ++i) {
        if (middle[i] < '0' || middle[i] > '9') return false;
        n = n * 10 + (middle[i] - '0');
    }
    if (n < 2 || n > 1000000000) return false;
    variant = int(n);
    return true;
}

int dailylogvariant(const std::string &name) {
    std::int64_t day = 0;
    int variant = 0;
    return dailylogday(name, day, variant) ? variant : 0;
}
