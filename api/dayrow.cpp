/*
 * Turns one day's records into a DayRow: add takes them in order and finish completes the row.
 * Each record is paired with the one before it, starting from the record given to the constructor;
 * without that one, the first record opens no interval. Sums grow in row_ as records arrive, while
 * share samples wait in two vectors until finish derives peaks and percentiles.
 */
#include "api/dayrow.h"

#include <algorithm>

LedgerRecord ledgerrecord(const ApiRecord &r) {
    return LedgerRecord{true, r.rec.time, r.real, r.rec.rx, r.rec.tx};
}

ApiRecord apirecord(const LedgerRecord &r) {
    ApiRecord a;
    a.rec.time = r.marker;
    a.rec.rx = r.rx;
    a.rec.tx = r.tx;
    a.real = r.real;
    return a;
}

DayCount::DayCount(std::int64_t day, const LedgerRecord &before, std::int32_t bandwidth,
                   std::int32_t qtime)
    : bandwidth_(bandwidth), qtime_(qtime) {
    row_.day = day;
    row_.before = before;
    if (before.has) {
        prev_ = apirecord(before);
        hasprev_ = true;
    }
}

void DayCount::add(const ApiRecord &r) {
    if (row_.records == 0) row_.first = r.real;
    ++row_.records;
    row_.last = ledgerrecord(r);
    if (hasprev_) {
        const ApiInterval iv = intervalof(prev_, r, bandwidth_, qtime_);
        ++row_.intervals;
        if (iv.over) {
            ++row_.over;
        } else {
            row_.rx += iv.rx;
            row_.tx += iv.tx;
            if (iv.seconds > 0) row_.seconds += iv.seconds;
            if (iv.gap) {
                ++row_.gaps;
            } else {
                double rx = 0, tx = 0;
                // Both shares must exist before either is stored, so the vectors stay equally long
                // and finish can test rxshares_ alone.
                if (shareof(iv.rx, iv.seconds, bandwidth_, rx) &&
                    shareof(iv.tx, iv.seconds, bandwidth_, tx)) {
                    rxshares_.push_back(rx);
                    txshares_.push_back(tx);
                }
            }
        }
    }
    prev_ = r;
    hasprev_ = true;
}

double percentile95(std::vector<double> &samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // ceil(0.95 n) in whole numbers: (95 n + 99) / 100
    std::size_t at = (95 * samples.size() + 99) / 100;
    // The rank counts from 1, hence the minus one: 20 samples give 1999 / 100 = 19, so index 18;
    // one sample gives rank 1, index 0.
    return samples[at - 1];
}

DayRow DayCount::finish() {
    row_.haspeak = !rxshares_.empty();
    if (row_.haspeak) {
        row_.rxpeak = *std::max_element(rxshares_.begin(), rxshares_.end());
        row_.txpeak = *std::max_element(txshares_.begin(), txshares_.end());
        row_.rxp95 = percentile95(rxshares_);
        row_.txp95 = percentile95(txshares_);
    }
    return row_;
}
