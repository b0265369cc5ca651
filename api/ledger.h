// The day ledger of a device: one row per day of its daily logs (dayrow.h), kept by the
// interface in a file of its own, so that a day's exact totals are derived once from its
// daily log (which never changes) and outlive the log's deletion.  plovix and dravik never
// touch it.  The file is cachedir/NAME/ledger (cachedir= in plovapi.cfg); its format is
// text, one line per day, described in docs/formats.md.
//
// keepledger brings the rows up to date with the daily logs that are there: a row whose
// key (the bandwidth, qtime and the variant, size and modification time of each of the
// day's logs) or whose crossing record (the last record of the day before) no longer
// matches is derived again; a day with logs and no row gets one; a row whose logs are gone
// stays.  That check runs when the log directory changed (a file added, renamed or
// deleted: every rollover) or the settings did, since the ledger was last checked; a
// daily log changed in place without either is read again at the next change (or by
// --rebuild), so a request on a ledger that is up to date reads one file and stats none
// of the logs.  The file holds the sums by year and by month in front of the rows
// (readledgersums), so the metrics and the totals by month and year read no row.  When anything
// changed it writes the file anew, atomically (a temporary file in the same folder, then rename),
// so readers see the old or the new ledger, never part of one; concurrent requests derive the same
// rows and the last rename wins.  Without a file every row is derived from the logs and nothing is
// written.  A persistent plovapi keeps the sums and the rows of a file found up to date
// with the keys of the file and of the log directory, and each day counted from its daily
// logs with their keys and the record before it (apicache.h), and counts the active log's
// day by reading on (activelog.h).  Called by the totals, the metrics and plovapi
// --rebuild.
#pragma once
#include <string>
#include <vector>

#include "api/apidevice.h"
#include "api/dayrow.h"

// The ledger file of a device: cachedir/NAME/ledger, "" when the site has no cachedir.
std::string ledgerpath(const ApiSite &site, const std::string &label);

// What became of the ledger file in keepledger.
enum class LedgerFile { none, unchanged, written, failed };

// The rows of the device's daily logs, oldest first, up to date (see above).  rebuild:
// every day whose logs are there is derived again, whatever its row says.  state (when
// given) tells what became of the file; a file that cannot be written leaves the rows
// as they are, computed for this request.
std::vector<DayRow> keepledger(const Device &d, const std::string &file, bool rebuild = false,
                               LedgerFile *state = nullptr);

// The sums of the rows with data by year and by month (period: the year, or year x 12 +
// month - 1), oldest first, and the newest row with a last record.
struct PeriodSum {
    std::int64_t period = 0;
    std::uint64_t rx = 0, tx = 0;
    std::int64_t seconds = 0, days = 0;
};
struct NewestDay {
    bool has = false;
    std::int64_t day = 0;
    LedgerRecord last;
};
struct LedgerSums {
    std::vector<PeriodSum> years, months;
    NewestDay lastday;
};
LedgerSums sumsof(const std::vector<DayRow> &rows);

// The sums as the ledger file holds them in front of its rows, without reading the rows;
// false when the file is not up to date with the log directory and the settings (or
// cannot be read): then keepledger brings it up to date.
bool readledgersums(const Device &d, const std::string &file, LedgerSums &sums);

// The ledger file's text of rows checked against state (the log directory's and the
// settings'), and the rows of such a text (lines that cannot be read are passed over:
// their days are derived again while their logs are there).
std::string ledgertext(const std::vector<DayRow> &rows, const std::string &state = "");
// whole (when given) tells whether every line was read.
std::vector<DayRow> parseledger(const std::string &text, bool *whole = nullptr);

// The day of the active statistics log (the date of its first record): its records, the
// interval from the last record of the rows of that day and earlier days first; records 0 when it
// holds none.  Computed on request, never stored.  From the sums: needrows is set when
// the newest row is not of an earlier day (then the rows are needed to find the record).
DayRow activeday(const Device &d, const std::vector<DayRow> &rows);
DayRow activeday(const Device &d, const LedgerSums &sums, bool &needrows);
