// What the program must put back on its devices however it ends: the serial line's
// settings and exclusive mode, the console's mode.  The serial back end and the console
// each register one restore function with onlastexit(); the first registration installs
// the hooks that run them on the ways out that skip the normal shut-down: std::terminate,
// abort() (SIGABRT), the fault signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL) and exit()
// (atexit).  The functions run at most once, in the reverse order of registration, and
// then the previous terminate handler or signal disposition takes over, so that the
// program still ends as it would have (core dump, sanitizer report, exit status).
// A restore function must be async-signal-safe (tcsetattr, ioctl, write) and harmless
// when there is nothing left to restore, because the normal shut-down may have done it.
#pragma once

// Registers fn (once; a second registration of the same function is ignored).  False
// when the table (8 entries) is full.
bool onlastexit(void (*fn)());

// Runs the registered functions now, the first time it is called (the hooks call it).
void runlastexit();
