// The figures of one day of traffic, as the ledger keeps them and the totals show them:
// the receive and transmit bytes by the counter rule over every interval whose later
// record lies in the day's logs (the interval from the record before, in the logs of an
// earlier day, included), the seconds those intervals cover, how many of them are gaps
// and how many exceed the channel's capacity, the first and the last record, and the peak
// and 95th-percentile share of the day's intervals.  An interval over capacity counts in
// no byte total, no seconds and no share; a gap's bytes and seconds count (the counter
// moved that much over that time) but a gap gives no share sample.  The 95th percentile
// is the one burstable billing takes: of the samples sorted ascending, the one at
// position ceil(0.95 x n) (counting from 1), so the top 5 % are passed over.  DayCount
// adds the records of a day in order; pure computation.  Callers: the ledger (ledger.h),
// the active log's day in the totals and the metrics.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "api/apilog.h"

// A record as the ledger keeps it (the last record of a day, the record before its first).
struct LedgerRecord {
    bool has = false;
    std::uint32_t marker = 0;
    std::int64_t real = 0;
    std::uint32_t rx = 0, tx = 0;
};

LedgerRecord ledgerrecord(const ApiRecord &r);
ApiRecord apirecord(const LedgerRecord &r);

struct DayRow {
    std::int64_t day = 0; // days since 1970-01-01
    std::string key;      // what it was derived from (ledger.h); "" for the active day
    std::uint32_t records = 0, intervals = 0, gaps = 0, over = 0;
    std::uint64_t rx = 0, tx = 0; // bytes, over intervals left out
    std::int64_t seconds = 0;     // covered by the intervals counted
    bool haspeak = false;         // at least one share sample
    double rxpeak = 0, txpeak = 0, rxp95 = 0, txp95 = 0;
    std::int64_t first = 0; // real time of the first record (records > 0)
    LedgerRecord before;    // the record before the first one (the crossing interval's start)
    LedgerRecord last;      // the day's last record

    bool hasdata() const { return records > 0; }
};

// Adds the records of one day in order.
class DayCount {
  public:
    DayCount(std::int64_t day, const LedgerRecord &before, std::int32_t bandwidth,
             std::int32_t qtime);
    void add(const ApiRecord &r);
    DayRow finish();

  private:
    DayRow row_;
    std::int32_t bandwidth_, qtime_;
    ApiRecord prev_{};
    bool hasprev_ = false;
    std::vector<double> rxshares_, txshares_;
};

// The 95th percentile of samples as above (samples is sorted in place); 0 when empty.
double percentile95(std::vector<double> &samples);
