// The terminal's side of the status file (common/termstatus.h): which state the session
// is in and when the file is written.  statusopen() names the file (logpath followed by
// "terminal.status") once the settings are read; statusstep(), called on every pass of the
// main loop, works the state out of the session (the port refused for good, the device
// waited for, statistics mode on or off) and writes the file when the state has changed
// or termstatusbeat seconds have passed since the last write; statusrefused() records a
// refused port with its reason at once, statusending() the end of the session.  A file
// that cannot be written is tried again on the next due write and never stops the
// terminal.
#pragma once
#include <cstdint>
#include <string>

#include "common/termstatus.h"

struct Session;

struct StatusFile {
    std::string file;        // "" until statusopen()
    TermStatus last;         // what was written last
    bool written = false;    // whether anything was written yet
    bool failing = false;    // the last write failed: tried again a beat later
    std::int64_t lastms = 0; // monotonic ms of the last write
};

void statusopen(Session &s);
void statusstep(Session &s);
void statusrefused(Session &s, const std::string &reason);
void statusending(Session &s);
