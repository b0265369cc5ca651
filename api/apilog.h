// Reading the logs for the JSON interface and the metrics: every record through the one
// record reader (common/pollrecord.h), its marker turned into real time (realtime.h), each
// interval between two records measured by the shared counter rule, gap rule and capacity
// rule (common/counter.h) in the real seconds between them.  Also the dates: a daily log's
// date from its name (common/dailyname.h), a sum record's day (common/rollday.h),
// "dd/mm/yyyy" texts.  Reads only.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "api/realtime.h"
#include "common/dailyname.h"
#include "common/pollrecord.h"
#include "common/rollday.h"

struct ApiRecord {
    PollRecord rec{};
    std::int64_t real = 0; // real time of its marker
};

// Calls fn(const ApiRecord &) for every record of f from its current position on, each
// real time resolved after the one before it.
template <class F> void eachrecord(std::FILE *f, F &&fn) {
    RecordReader reader(f);
    ApiRecord r;
    RealClock clock;
    std::int64_t after = noreal;
    while (reader.next(r.rec)) {
        r.real = clock.of(r.rec.time, after);
        after = r.real;
        fn(static_cast<const ApiRecord &>(r));
    }
}

// The first record of f; false when it has none.
bool firstrecord(std::FILE *f, ApiRecord &r);

// The last want (1 or 2) records of f, oldest first, read from its tail (the shared
// search, common/pollrecord.h); returns how many there are (fewer when the file holds
// fewer).  after is passed to realtimeof() for
// the first of them: the real time of a record known to come before it (noreal: none).
int lastrecords(std::FILE *f, ApiRecord *out, int want, std::int64_t after = noreal);

// One interval between two records.
struct ApiInterval {
    std::int64_t seconds = 0; // real seconds between them
    std::uint32_t rx = 0;     // bytes by the counter rule
    std::uint32_t tx = 0;
    bool gap = false;  // by the gap rule
    bool over = false; // by the capacity rule: no figure, in no average and no total
};
ApiInterval intervalof(const ApiRecord &prev, const ApiRecord &cur, std::int32_t bandwidth,
                       std::int32_t qtime);

// Percent of what bandwidth bit/s carry in seconds that bytes are; false when there is no
// such figure (no seconds or no bandwidth).
bool shareof(std::uint64_t bytes, std::int64_t seconds, std::int32_t bandwidth, double &pct);

// "dd/mm/yyyy" of a day number.
std::string datetext(std::int64_t day);
