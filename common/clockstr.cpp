/*
 * Turns a moment into 24-character clock text. Two entry points break the seconds down, one as UTC
 * and one in the local zone, then share one formatter, so both texts have the same layout. The day
 * text is picked out of such a string by word number.
 */
#include "common/clockstr.h"

#include <cstdio>
#include <ctime>

#include "common/words.h"

const char *const monthes[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

namespace {

const char *const weekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// The remainders bound the table indexes and the field widths.
void format(char (&out)[32], const std::tm &tm) {
    std::snprintf(out, sizeof out, "%s %s %02d %02d:%02d:%02d %04d", weekdays[tm.tm_wday % 7],
                  monthes[tm.tm_mon % 12], tm.tm_mday % 100, tm.tm_hour % 100, tm.tm_min % 100,
                  tm.tm_sec % 100, (tm.tm_year + 1900) % 10000);
}

} // namespace

const char *clockstring(std::int64_t t) {
    static char out[32];
    const std::int64_t maxt = 253402300799; // 9999-12-31 23:59:59
    // Clamping keeps the year within four digits: -5 becomes 0 and gives 1970.
    if (t < 0) t = 0;
    if (t > maxt) t = maxt;
    std::time_t tt = std::time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    format(out, tm);
    return out;
}

const char *localclockstring() {
    static char out[32];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    format(out, tm);
    return out;
}

const char *daytext(const char *clock) {
    static char out[32];
    char day[8], month[8], year[8];
    getsvalue(clock, day, 3);
    getsvalue(clock, month, 2);
    getsvalue(clock, year, 5);
    std::snprintf(out, sizeof out, "%s %s %s", day, month, year);
    return out;
}
