/*
 * Turns clock values into day numbers by integer division.
 */
#include "common/rollday.h"

std::int64_t clockday(std::int64_t t) {
    // Plain division would put -1 in day 0; this gives day -1.
    return t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
}

std::int64_t sumrecordday(std::uint32_t marker) {
    const std::int64_t t = marker;
    const std::int64_t day = clockday(t);
    return t - day * 86400 < sumdayedge ? day - 1 : day;
}
