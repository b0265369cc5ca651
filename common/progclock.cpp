#include "common/progclock.h"

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
std::int64_t daysfromcivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

// Weekday (0 = Sunday) of a civil date.
int weekday(int y, int m, int d) {
    std::int64_t days = daysfromcivil(y, unsigned(m), unsigned(d));
    return int(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday (4)
}

} // namespace

bool summertime(int year, int month, int day, int hour) {
    if (month < 4 || month > 10) return false;
    if (month > 4 && month < 10) return true;
    if (month == 4) {
        int firstsunday = 1 + (7 - weekday(year, 4, 1)) % 7;
        if (day != firstsunday) return day > firstsunday;
        return hour >= 2;
    }
    int lastsunday = 31 - weekday(year, 10, 31);
    if (day != lastsunday) return day < lastsunday;
    return hour < 2;
}

std::int64_t progclockof(int year, int month, int day, int hour, int min, int sec) {
    std::int64_t t =
        daysfromcivil(year, unsigned(month), unsigned(day)) * 86400 + hour * 3600 + min * 60 + sec;
    if (summertime(year, month, day, hour)) t -= 3600;
    return t;
}
