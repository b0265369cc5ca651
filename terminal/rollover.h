// The daily log rotation.  Once per visit of the window 00:00:10..00:00:19 of the
// program clock the statistics log is closed, moved to its daily name (never over an
// existing file), its last poll record is appended to the sum file, the next daily name
// is built from the current reading and a fresh statistics log is opened.  makelogname
// builds a daily name from a clock string ("%s%2d%s.log" of day, month number, year);
// savesum copies the day's last poll record (from the start of the last line piece that
// holds "[Save] bcc> time=" to the end) to the sum file and ends it with CR LF.
#pragma once
#include <cstdint>

class Console;
struct Session;

// Daily log name (without path) of a clock string, in a static buffer.
const char *makelogname(const char *ptdate);

// Appends the last poll record of ptlogname to ptsumname.  When the sum file cannot be
// opened con says so; nothing else is reported.
void savesum(Console &con, const char *ptlogname, const char *ptsumname);

// Moves oldname to newname unless newname exists; 0 on success, -1 otherwise.
int renamenoreplace(const char *oldname, const char *newname);

// True when the time of day (word 4 of a clock string) lies in the rollover window.
bool inrolloverwindow(const char *sztime);

// The rollover step of one loop pass: sztime is the pass's time of day, now its clock
// value.  Uses and updates the session's savelog, lognamenew and statistics log.
void rollover(Session &s, const char *sztime, std::int64_t now);
