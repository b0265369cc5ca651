// The active statistics log of a device, read on.  The terminal only ever appends to it,
// until the day rollover renames it and starts a new one.  What the metrics and the
// latest view take from it (the byte totals of every interval by the counter rule, the
// last two records) is kept with the file's key (apicache.h) and the offset of its last
// whole record but one; a later request reads on from there, checks that the record
// there is still the same, and adds what came behind it.  A file of another inode (the
// rollover), a shorter one (truncation) or a record that is no longer the same starts
// the reading afresh from the top.  With caching off (a CGI) the whole log is read.
// Called by the metrics (apimetrics) and the latest view (apiviews).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "api/apilog.h"

struct ActiveLog {
    bool opened = false;                    // the log could be opened
    std::uint64_t rxtotal = 0, txtotal = 0; // every interval by the counter rule
    std::int64_t records = 0;               // whole records read
    ApiRecord tail[2];                      // the last min(records, 2), oldest first
    std::uint32_t lastrx = 0, lasttx = 0;   // the interval between them (records >= 2)
};

// The log at path with the device's bandwidth and poll interval.
std::shared_ptr<const ActiveLog> activelog(const std::string &path, std::int32_t bandwidth,
                                           std::int32_t qtime);

// The last want (1 or 2) records of the log at path, oldest first, each real time as
// lastrecords (apilog.h) resolves it; returns how many there are.  With caching on from
// activelog, else from the tail of the file.
int latestrecords(const std::string &path, std::int32_t bandwidth, std::int32_t qtime,
                  ApiRecord *out, int want);
