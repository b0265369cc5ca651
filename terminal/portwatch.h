// The serial port as the terminal opens it, loses it and, in headless statistics mode
// (--stat), waits for it.  openport() sets the port up at start-up and starts reception;
// a refusal prints "Port setting error." on a fresh line and one line with the device
// path and the reason (no such device, no permission, in use by which process, the
// system's text).  With --stat a device that is not there is waited for instead: the
// console says "device PATH absent, waiting" and the loop runs on.  When the device hangs
// up later the loop hands out what the ring holds and calls portlost(), which closes the
// port at once and says "device PATH gone, waiting".  While the port is down the loop
// calls portretry() every pass: every portretryms it tries the port again; once it is back
// reception starts and the console says "device back, polling" (the loop then sends Enter
// and starts the poll interval again).
// A refusal for another reason than an absent device ends the wait: the reason is printed
// and the program ends with exit code 99, as at start-up.  The lines added here beside
// "Port setting error." are state lines (Console::stateprintf: the time in front on an
// interactive console).  The state lives in the session.
#pragma once
#include <cstdint>

struct Session;

inline constexpr std::int64_t portretryms = 2000;

struct PortWatch {
    bool down = false;        // no device: waiting for it to come (back)
    bool failed = false;      // refused for good: the program ends with 99
    std::int64_t nexttry = 0; // monotonic ms of the next try
};

enum class PortOpen { up, waiting, failed };

PortOpen openport(Session &s);
// The device hung up or failed (SError 2): the port is closed and waited for.
void portlost(Session &s);
// While down: tries the port when a try is due; true when it has just come back.
bool portretry(Session &s);
