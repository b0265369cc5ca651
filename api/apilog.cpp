/*
 * Turns raw log records into figures: markers into real times, two records into an interval, bytes
 * into a percentage. Each real time serves as the reference for resolving the next, so records
 * have to be taken oldest first. The results go back through the caller's structures, and nothing
 * is kept between calls.
 */
#include "api/apilog.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "common/counter.h"

bool firstrecord(std::FILE *f, ApiRecord &r) {
    std::rewind(f);
    RecordReader reader(f);
    if (!reader.next(r.rec)) return false;
    r.real = realtimeof(r.rec.time);
    return true;
}

int lastrecords(std::FILE *f, ApiRecord *out, int want, std::int64_t after) {
    PollRecord recs[2];
    std::int64_t end = 0;
    // The PollRecord array selects the shared search, not this function again; want is capped at
    // the array's two places.
    const int n = ::lastrecords(f, recs, want < 2 ? want : 2, end);
    for (int i = 0; i < n; ++i) {
        out[i].rec = recs[i];
        out[i].real = realtimeof(recs[i].time, after);
        after = out[i].real;
    }
    return n;
}

ApiInterval intervalof(const ApiRecord &prev, const ApiRecord &cur, std::int32_t bandwidth,
                       std::int32_t qtime) {
    ApiInterval iv;
    iv.seconds = cur.real - prev.real;
    // The counter rule weighs a fallen counter against what the channel carries between
    // the two readings: the real seconds between them.
    std::uint32_t tprev = std::uint32_t(prev.real);
    // With no time or a backward step between the readings both times are made equal, since an
    // unsigned difference from 1000 to 990 would wrap to over four billion seconds.
    std::uint32_t tcur = iv.seconds > 0 ? std::uint32_t(cur.real) : tprev;
    iv.rx = counterdelta(prev.rec.rx, cur.rec.rx, tprev, tcur, bandwidth);
    iv.tx = counterdelta(prev.rec.tx, cur.rec.tx, tprev, tcur, bandwidth);
    iv.gap = intervalgap(iv.seconds, qtime);
    iv.over =
        intervalover(iv.rx, iv.seconds, bandwidth) || intervalover(iv.tx, iv.seconds, bandwidth);
    return iv;
}

bool shareof(std::uint64_t bytes, std::int64_t seconds, std::int32_t bandwidth, double &pct) {
    if (seconds <= 0 || bandwidth <= 0) return false;
    // 800 is 8 bits a byte times 100 percent: 1200000 bytes in 120 s at 1000000 bit/s give 8.
    pct = double(bytes) * 800.0 / (double(bandwidth) * double(seconds));
    return std::isfinite(pct);
}

std::string datetext(std::int64_t day) {
    std::time_t t = std::time_t(day * 86400);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900);
    return text;
}
