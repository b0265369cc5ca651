// Waiting without spinning.  The main loop, the operator's command line and the
// screen-control reader all wait here, in one poll() on the key descriptor, the serial
// driver's wake-up descriptor and the signal pipe, so that a key, a received byte or a
// signal ends the wait at once.
#pragma once

// True when fd is readable now (or at its end); never waits.  False for fd < 0.
bool fdready(int fd);

// Waits up to timeout_ms (-1: no limit) for a key on keyfd (-1: no keys), a received byte
// (when serial) or a signal.  With a serial driver that has no wake-up descriptor the wait
// is cut to 10 ms so that its ring is still looked at often.
void waitfor(int timeout_ms, int keyfd, bool serial);
