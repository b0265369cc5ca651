// The terminal's start-up, main loop and shut-down.
// WinMain takes a session built by its caller (settings file name, serial back end,
// start mode), reads the settings, opens the statistics log, prints the parameter page,
// sets up the serial port and runs the main loop until ESC, a serial error or a signal.
// The session log (--log) is opened and timestamps (--timestamps) set before the first
// line is shown.
// With the start mode's stat it first sends Enter (the device shows its prompt) and
// switches statistics mode on as the typed command "stat on" does; with quiet it starts in
// quiet mode.  Each pass reads the program clock, runs the day rollover, relays one key
// (a cursor or function key's sequence whole, keyread.h; the command key and the key
// after it are dravik's own, cmdkey.h), polls the device when
// statistics mode is on, more than qtime seconds have passed on the monotonic clock and
// no rollover waits for a quiet device (keeping off a line the operator has half typed,
// operatorline.h), and shows and logs one received byte; it writes the log's buffer once
// the device has been quiet for a second.  Before a marker is written, a poll sent or
// the log rolled, every byte already in the receive ring is logged, and the quiet that
// the poll and the rollover wait for is measured from the last byte the driver received;
// a pass that comes long after the one before (the loop was held: an operator command,
// SIGSTOP) starts the quiet again, as bytes may still be on their way into the ring.  So
// a stall of any length during an answer loses no poll and splits no record.  An idle pass waits up
// to 100 ms for a key, a byte or a signal.  When the device hangs up, every byte still in the
// receive ring is shown and logged first; with stat the port is then waited for (portwatch.h) and
// the loop runs on.  The end of the keys (standard input at its end, /dev/null) does not end the
// loop.  The result is the exit code: 0 (normal end, also after a serial error or SIGQUIT), 99 (the
// port cannot be set up), 255 (SIGINT, SIGHUP, SIGTERM: no log-off, but the log is flushed, synced
// and closed and the terminal and the serial line are restored).
#pragma once

struct Session;

// The serial line settings of the device's console.
inline constexpr int linespeed = 9600, lineparity = 0, linebits = 8, linestopbits = 1;

int WinMain(Session &s);

// The poll command "sh dev <ptdevname>\r\n", each byte masked to 7 bits.
void writecommand(const char *ptdevname);
// The log-off command "exit\r\n".
void terminate();
// The break handler's work (SIGQUIT): log flushed and closed, serial line released,
// "\nCommunication not terminated.\n" on the error stream; gives exit code 0.
int c_break(Session &s);
