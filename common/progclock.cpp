#include "common/progclock.h"

#include <chrono>

using namespace std::chrono;

namespace {

// The first Sunday in April and the last Sunday in October of a year.
year_month_day summerstart(year y) {
    return year_month_day{sys_days{y / April / Sunday[1]}};
}
year_month_day summerend(year y) {
    return year_month_day{sys_days{y / October / Sunday[last]}};
}

} // namespace

bool summertime(int year, int month, int day, int hour) {
    const std::chrono::year y{year};
    const year_month_day date{y, std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    const year_month_day start = summerstart(y), end = summerend(y);
    if (date < start || date > end) return false;
    if (date == start) return hour >= 2;
    if (date == end) return hour < 2;
    return true;
}

std::int64_t progclockof(int year, int month, int day, int hour, int min, int sec) {
    // Counted from the month's first day, so that a day past the month's end runs on into
    // the next month rather than being refused.
    const sys_days first{std::chrono::year{year} / std::chrono::month(unsigned(month)) / 1};
    const sys_days date = first + days{day - 1};
    std::int64_t t = std::int64_t(date.time_since_epoch().count()) * 86400 +
                     std::int64_t(hour) * 3600 + std::int64_t(min) * 60 + sec;
    if (summertime(year, month, day, hour)) t -= 3600;
    return t;
}
