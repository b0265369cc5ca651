// The operator's commands and the parameter page.
// userfunction is called by the main loop right after the key '$'.  It reads one command
// line with getch, echoing each key, up to Enter, which is neither echoed nor stored.
// Backspace and DEL take back the last character, Ctrl-U all of the line (the command
// stays open), Ctrl-W the last word (and the blanks after it), on the screen too; other
// control keys are echoed and stored, so such a line matches no command.
// The sequence of a cursor or function key (ESC and more bytes at once, keyread.h) is
// dropped whole; a lone ESC is echoed and stored like other control keys.
// The line holds at most 79 characters; further keys are neither echoed nor stored.  The
// line is compared as a whole, case-sensitively, with "stat on", "stat off", "mode ?",
// "quiet off", "quiet on" and "help"; anything else is answered as undefined.  When the
// keys end (end of input) or a signal arrives before Enter, the command is dropped.
// runcommand does what a complete line asks; the start-up options use it too.
// info prints the parameter page (at start-up and for "help"); an empty devname gets a
// line of its own saying that each poll sends "sh dev " with nothing after it.
// keycommand does what the key after the command key asks (cmdkey.h) when it is not a
// key for the device: the list of the command keys, a BREAK, the session log or the
// timestamps switched, the status, or a line for a key that names nothing.
#pragma once
#include <cstddef>

#include "common/termstate.h"
#include "terminal/cmdkey.h"

struct Session;

void userfunction(Session &s);
void runcommand(Session &s, const char *function, std::size_t n);
void info(Session &s);

void keycommand(Session &s, KeyAction a, unsigned char key);
// The session log on (false, after a console line, when it cannot be opened) or off.
bool sessionlogon(Session &s, const std::string &name);
void sessionlogoff(Session &s);
// The terminal's state as the status shows it.
TermState termstate(const Session &s);
