#include "api/realtime.h"

#include <algorithm>
#include <ctime>

#include "common/progclock.h"

namespace {

// Local wall time (as UTC seconds) of a real time in the host's zone, and its offset.
std::int64_t wallof(std::int64_t real, long &offset) {
    std::time_t t = std::time_t(real);
    std::tm tm{};
    if (localtime_r(&t, &tm) == nullptr) {
        offset = 0;
        return real;
    }
    offset = tm.tm_gmtoff;
    return real + tm.tm_gmtoff;
}

// The wall time's summer reading of the program clock, from its UTC breakdown.
bool summerwall(std::int64_t wall) {
    std::time_t t = std::time_t(wall);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr) return false;
    return summertime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour);
}

// Real times whose local wall time in the host's zone is wall.  The zone's offsets near
// wall are the offsets in force a day before, at and a day after it; each gives one
// candidate, kept when it reads back as wall.
void realsofwall(std::int64_t wall, std::vector<std::int64_t> &out) {
    long offsets[3];
    int n = 0;
    for (std::int64_t probe : {wall - 86400, wall, wall + 86400}) {
        long off = 0;
        wallof(probe, off);
        if (std::find(offsets, offsets + n, off) == offsets + n) offsets[n++] = off;
    }
    for (int i = 0; i < n; ++i) {
        std::int64_t real = wall - offsets[i];
        long off = 0;
        if (wallof(real, off) == wall) out.push_back(real);
    }
}

} // namespace

std::vector<std::int64_t> realreadings(std::uint32_t marker) {
    std::vector<std::int64_t> out;
    const std::int64_t m = marker;
    if (!summerwall(m)) realsofwall(m, out);
    if (summerwall(m + 3600)) realsofwall(m + 3600, out);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::int64_t realtimeof(std::uint32_t marker, std::int64_t after) {
    std::vector<std::int64_t> readings = realreadings(marker);
    if (readings.empty()) {
        // No reading gives it: a plain wall time, which the zone may have skipped too.
        std::vector<std::int64_t> plain;
        realsofwall(marker, plain);
        if (!plain.empty()) return plain.front();
        long before = 0;
        wallof(std::int64_t(marker) - 86400, before);
        return std::int64_t(marker) - before;
    }
    for (std::int64_t r : readings)
        if (r >= after) return r;
    return readings.back();
}

std::int64_t RealClock::of(std::uint32_t marker, std::int64_t after) {
    const std::int64_t hour = std::int64_t(marker) / 3600;
    if (hour != hour_) {
        hour_ = hour;
        const std::int64_t first = hour * 3600, last = first + 3599;
        std::vector<std::int64_t> a = realreadings(std::uint32_t(first));
        std::vector<std::int64_t> b =
            last <= 0xffffffffLL ? realreadings(std::uint32_t(last)) : std::vector<std::int64_t>{};
        plain_ = a.size() == 1 && b.size() == 1 && a[0] - first == b[0] - last;
        offset_ = plain_ ? a[0] - first : 0;
    }
    return plain_ ? std::int64_t(marker) + offset_ : realtimeof(marker, after);
}
