/*
 * Formats wall-clock time as text, taking the offset's sign apart from its size so that hours and
 * minutes divide as positive numbers.
 */
#include "terminal/stamp.h"

#include <cstdio>
#include <cstdlib>

std::string isotime(const std::tm &t, int ms, long gmtoff) {
    char sign = gmtoff < 0 ? '-' : '+';
    // An offset of -12600 gives 210 minutes, printed as -03:30.
    long off = std::labs(gmtoff) / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%c%02ld:%02ld",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms,
                  sign, off / 60, off % 60);
    return buf;
}

std::string nowstamp() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm t{};
    localtime_r(&ts.tv_sec, &t);
    return isotime(t, int(ts.tv_nsec / 1000000), t.tm_gmtoff);
}
