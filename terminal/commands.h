// The operator's commands and the parameter page.
// userfunction is called by the main loop right after the key '$'.  It reads one command
// line with getch, echoing each key (no line editing: control keys are echoed and stored,
// so such a line matches no command), up to Enter, which is neither echoed nor stored.
// The sequence of a cursor or function key (ESC and more bytes at once, keyread.h) is
// dropped whole; a lone ESC is echoed and stored like other control keys.
// The line holds at most 79 characters; further keys are neither echoed nor stored.  The
// line is compared as a whole, case-sensitively, with "stat on", "stat off", "mode ?",
// "quiet off", "quiet on" and "help"; anything else is answered as undefined.  When the
// keys end (end of input) or a signal arrives before Enter, the command is dropped.
// runcommand does what a complete line asks; the start-up options use it too.
// info prints the parameter page (at start-up and for "help"); an empty devname gets a
// line of its own saying that each poll sends "sh dev " with nothing after it.
#pragma once
#include <cstddef>

struct Session;

void userfunction(Session &s);
void runcommand(Session &s, const char *function, std::size_t n);
void info(Session &s);
