// The daily log rotation.  The statistics log is rolled over when the date of the
// program clock is later than the date on which the log was begun (the session's logday):
// the first pass at or after 00:00:10 of a later day rolls it, so a window that was missed
// (the loop held, the process stopped) is caught up at once, and a step of the clock
// back (into the window of the same day, or across midnight into the day before) rolls
// nothing.  At start-up a kept log is dated by its first marker (or the start-up date when
// it has none, or when the marker lies ahead of the clock) and rolled at once when that
// date is before today.  A due rollover waits until the device has been quiet for
// quietms (rollwaitmax at most), and no poll starts while it waits, so that an answer
// still arriving is finished in the log it began in.
// Rolling over: the log is written, synced and closed, moved to its daily name (the date
// it was begun; when that name is taken, the first free variant "05 12026-2.log"), the
// directory is synced, the day's last whole record (pollrecord's lastrecord, read from the
// file's tail) is appended
// to the sum file, and a fresh statistics log is opened.  The sum record is written whole
// or not at all: after a failed or short write the sum file is cut back to its old size,
// and the record is kept and tried again at each later poll time until it is written or
// the next rollover drops it; the console says each of these in one line.  A sum record
// is never written twice: each append, and each try again, first reads the sum file for
// a record with its marker.  At start-up the newest daily log of the log folder (by the
// date in its name, then the variant) gives its sum record when no record of the sum file
// carries its marker (the disk was full at its rollover and the terminal ended before a
// try got through), under the same rule.
// The device's quiet is measured from the last byte the serial driver received (not from
// the loop's handling of it), or from the last poll command or the end of a hold of the
// loop when that came later (devicequiet); the main loop logs every byte already received
// before it lets a rollover go ahead.
// The main loop calls rollover() on every pass and rollwaiting() before it polls;
// start-up calls rollstart() once the statistics log is open.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/dailyname.h"
#include "common/pollrecord.h"
#include "common/rollday.h"

class Console;
struct Session;

inline constexpr std::int64_t rollwaitmax = 5000; // ms a rollover waits for a quiet device
inline constexpr std::int64_t rollquietms = 1000; // ms of quiet that a rollover waits for
// rolltime, the earliest second of the day to roll, is shared with the readers of the sum
// file (common/rollday.h): a rollover's longest wait ends inside the window that they
// count for the day before.
static_assert(rolltime * 1000 + rollwaitmax <= sumdayedge * 1000);

// Daily log name (without path) of a clock string, in a static buffer.
const char *makelogname(const char *ptdate);

// True when a log begun on day logday is due to roll over at clock value now.
bool rolldue(std::int64_t logday, std::int64_t now);

// The clock value of the first marker of the file name, or fallback when it has none
// (or cannot be read).
std::int64_t logbegun(const char *name, std::int64_t fallback);

// The sum record of a day's log: its last whole record from the start of its marker line
// to the next marker line or the end of the file, then CR LF.  False (rec empty) when the
// file cannot be read or holds no whole record.
bool sumrecord(const char *ptlogname, std::string &rec);
// The same, with the marker of that record.
bool sumrecord(const char *ptlogname, std::string &rec, std::uint32_t &marker);

// Appends rec to the sum file whole: true when every byte is written and synced; else
// the file is cut back to its old size, false, and why holds the reason.
bool appendsum(const char *ptsumname, const std::string &rec, std::string &why);

// The sum record of ptlogname appended to ptsumname; the console says when it could not
// be written.  True when it was written (or the log holds no record).
bool savesum(Console &con, const char *ptlogname, const char *ptsumname);

// Moves oldname to newname unless newname exists; 0 on success, -1 otherwise, with errno
// EEXIST when newname exists.
int renamenoreplace(const char *oldname, const char *newname);

// Moves oldname to the first free variant of newname; returns the name used, or "" (and
// errno) when the move failed for another reason than a taken name.
std::string renamefree(const char *oldname, const std::string &newname);

// Start-up: dates the statistics log (logday, lognamenew) and rolls it over when it was
// begun before today; now is the start-up clock value.
void rollstart(Session &s, std::int64_t now);

// The rollover step of one loop pass; now is the pass's clock value.  Also writes a kept
// sum record when a poll time has come.
void rollover(Session &s, std::int64_t now);

// True while a due rollover waits for the device to be quiet: no poll may start.
bool rollwaiting(const Session &s);

// The monotonic ms since which the device has been quiet: the later of the driver's last
// byte received, the last poll command and the end of the last hold of the loop.
std::int64_t devicequiet(const Session &s);
