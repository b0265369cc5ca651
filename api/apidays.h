// The days of a device's logs.  A daily log counts for the date in its name; the variants
// of one date ("-2", "-3" ...) are joined in their order behind the name itself, so a day
// is one sequence of records across its files.  The active statistics log counts for the
// date of its first record (the date its daily log will be named by).  This module lists
// the daily logs by day with the size and modification time of each file (the key of a
// ledger row, ledger.h), and reads the records of a list of logs as one sequence with
// their real times resolved in order.  Used by the ledger, the polls of a date and the
// latest view.  Reads only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "api/apianswer.h"
#include "api/apidevice.h"
#include "api/apilog.h"

struct DayLog {
    std::string name;       // the file name inside the device's log directory
    int variant = 1;        // 1: the name itself, n: "-n"
    std::int64_t size = 0;  // bytes
    std::int64_t mtime = 0; // modification time, nanoseconds
};

struct LogDay {
    std::int64_t day = 0;     // days since 1970-01-01
    std::vector<DayLog> logs; // in the order of their variants
};

// The device's daily logs (regular files with a daily name and a variant number), by day,
// oldest first.
std::vector<LogDay> logdays(const Device &d);

// The day's file names in order.
std::vector<std::string> lognames(const LogDay &day);

// The last two records on record, oldest first: those of the active log, and while it
// holds fewer than two (the night's rollover has just renamed it), the newest daily
// logs' last records before them (the crossing interval).  Returns how many there are.
// The active log's last two are kept with its key (apicache.h).  The second form takes
// the active log opened by the caller (who has checked it against the scan bound).
int latestrecords(const Device &d, ApiRecord *last);
int latestrecords(const Device &d, const File &active, ApiRecord *last);

// Calls fn(const ApiRecord &) for every record of the logs named, in order, as one
// sequence: each real time resolved after the one before it, the first after after.
// A log that cannot be opened adds no records.
template <class F>
void eachrecordof(const Device &d, const std::vector<std::string> &names, std::int64_t after,
                  F &&fn) {
    RealClock clock;
    for (const std::string &name : names) {
        File f = openlog(d.path(name));
        if (!f) continue;
        RecordReader reader(f.get());
        ApiRecord r;
        while (reader.next(r.rec)) {
            r.real = clock.of(r.rec.time, after);
            after = r.real;
            fn(static_cast<const ApiRecord &>(r));
        }
    }
}
