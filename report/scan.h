// The log scan: one pass over the statistics log, a daily log or the sum file, turning
// each poll record ("time=" marker line, receive counter behind the first ":" of the 4th
// line after it, transmit counter on the 10th) into a row of the history file at once;
// nothing is collected in memory.  Delta mode: one row per record after the first, with
// the bytes since the previous record by the counter rule (counterdelta).  Sum mode: the
// records from the requested start day on (or from the first with dates), at most days
// rows of counters as read.  Called by the request steps after the access check.
#pragma once
#include <cstdint>
#include <cstdio>

class LogFile;

enum class ScanResult {
    rows,      // the history file holds totalcount rows (maybe 0 in the delta mode)
    notfound,  // no usable record, or no record of the start day
    nohistory, // the history file could not be created; nothing was scanned
};

struct ScanParams {
    bool summode;           // sum mode (action "sumtotalload"), else delta mode
    const char *startday;   // sum mode: day text "dd Mon yyyy" of the first day
    std::int32_t days;      // sum mode: most rows to write
    bool dates;             // sum mode: start at the first record whatever startday says
    std::int32_t bandwidth; // delta mode: bit/s, tells a counter wrap from a restart
    std::FILE *hist;        // the history file, empty and open for writing (SideFile)
};

// Scans the open file in (read from its current position to its end) and writes the
// history rows into p.hist, flushed at the end; nohistory when p.hist is nullptr or a
// write failed.  totalcount gets the number of rows written; firsttime, when given, the
// time of the first record taken (in delta mode the record before the first row, which
// the load chart needs for the first row's interval).
ScanResult scanlog(std::FILE *in, const ScanParams &p, std::uint32_t &totalcount,
                   std::uint32_t *firsttime = nullptr);
// The same for a log opened by the request (common/logopen.h), read in blocks straight
// from the file, never through in.get(); in has been read by nobody before.
ScanResult scanlog(LogFile &in, const ScanParams &p, std::uint32_t &totalcount,
                   std::uint32_t *firsttime = nullptr);
