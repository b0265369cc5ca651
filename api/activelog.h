// The active statistics log of a device, read on.  The terminal only ever appends to it,
// until the day rollover renames it and starts a new one.  What the metrics and the
// totals take from it, the day of its first record counted as the ledger counts a day
// (dayrow.h: the counter rule, the gap rule and the capacity rule over every interval,
// the crossing one from the record before the day first), is kept with the file's key
// (apicache.h), the count of every record but the last, and the offsets of the last two
// records.  A later request reads on from the last record but one, checks that it is
// still the same, and adds the last one (which may have been cut short then) and what
// came behind it.  A file of another inode (the rollover), a shorter one (truncation), a
// record that is no longer the same, another first record or another record before the
// day start the count afresh from the top.  The answer is always the one the whole log
// read from the top gives; a read that stops at the scan bound is not kept.  Only with
// caching on (the FastCGI server); a CGI counts the whole log (ledger.cpp).  Called by
// the ledger's activeday.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "api/dayrow.h"

// The active log at path with the device's bandwidth and poll interval: its day (the
// date of its first record) counted from before(day), the last record of the days before
// it; a DayRow without records when the log cannot be opened or holds none.
DayRow activelogday(const std::string &path, std::int32_t bandwidth, std::int32_t qtime,
                    const std::function<LedgerRecord(std::int64_t)> &before);
