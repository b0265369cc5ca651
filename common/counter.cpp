/*
 * Judges the interval between two readings by plain arithmetic, widened to 64 bits where a product
 * or difference could overflow or go negative.
 */
#include "common/counter.h"

std::uint32_t counterdelta(std::uint32_t prev, std::uint32_t cur, std::uint32_t tprev,
                           std::uint32_t tcur, std::int32_t bandwidth) {
    // At 64000 bit/s over 1 s the capacity is 8000 bytes: 4294967000 to 704 gives 1000, a wrap,
    // while 5000 to 100 gives 4294962396, a restart, so 100 counts.
    std::uint32_t diff = cur - prev; // modulo 2^32
    if (cur >= prev) return diff;
    std::int64_t seconds = std::int64_t(tcur) - std::int64_t(tprev);
    std::int64_t persecond = bandwidth > 0 ? bandwidth / 8 : 0;
    std::int64_t capacity = seconds > 0 ? seconds * persecond : 0;
    return std::int64_t(diff) <= capacity ? diff : cur;
}

bool intervalgap(std::int64_t seconds, std::int32_t qtime) {
    return seconds <= 0 || seconds > 2 * std::int64_t(qtime);
}

bool intervalover(std::uint32_t bytes, std::int64_t seconds, std::int32_t bandwidth) {
    const std::int64_t persecond = bandwidth > 0 ? bandwidth / 8 : 0;
    if (persecond == 0 || seconds < 0) return bytes > 0;
    // A byte a second for 2^32 seconds is more than a 32-bit counter moves; the bound
    // also keeps the product within 64 bits.
    if (seconds >= (std::int64_t(1) << 32)) return false;
    return std::uint64_t(bytes) > std::uint64_t(persecond) * std::uint64_t(seconds + 1);
}

std::uint64_t intervaldays(std::int64_t seconds) {
    // Adding half a day rounds to the nearest: 129600 s gives 2 days, 129599 s gives 1.
    std::int64_t days = seconds > 0 ? (seconds + 43200) / 86400 : 0;
    return days > 1 ? std::uint64_t(days) : 1;
}
