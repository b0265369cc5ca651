/*
 * Local calendar time goes through progclockof, with tm_year counted from 1900 and tm_mon from 0
 * put right first; the steady clock gives milliseconds.
 */
#include "terminal/clock.h"

#include <chrono>
#include <ctime>

std::int64_t readclock() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return progclockof(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                       tm.tm_sec);
}

std::int64_t nowms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
