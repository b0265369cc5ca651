// The signals that end the terminal.  SIGINT (Ctrl-C), SIGHUP (the terminal closed) and
// SIGTERM are the console window's close; SIGQUIT (Ctrl-\) is the system's break signal,
// answered by c_break.  The handler only records the signal and writes a byte into a
// self-pipe that every wait of the program watches (waiter.h); the program's own loop
// then ends and does the work outside the handler.  The handler leaves errno as it found
// it.  SIGPIPE is ignored, so a closed output shows as a failed write, not as the end of
// the program.
#pragma once

// Installs the handlers (and creates the pipe).  Safe to call again.
void siginstall();
// Puts the previous handlers back.
void sigrestore();
// The signal that arrived first, or 0.
int sigpending();
// Read end of the self-pipe, or -1 before siginstall.
int sigfd();
// Forgets a recorded signal (tests).
void sigclear();
