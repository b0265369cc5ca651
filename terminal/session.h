// One run of the terminal: everything the main loop, the operator's commands, the
// screen-control reader and the day rollover share.  Start-up (main, or a test) builds a
// Session with the settings file's name, picks the serial back end and hands the session
// to WinMain, which passes it down; nothing of it is process-wide.  The serial driver's
// receive ring and error state (terminal/serial) and the signal record (signals.h) stay
// process-wide, as they are shared with a reader thread or a signal handler.
#pragma once
#include <cstdint>
#include <string>

#include "terminal/cmdkey.h"
#include "terminal/console.h"
#include "terminal/consoleio.h"
#include "terminal/operatorline.h"
#include "terminal/portwatch.h"
#include "terminal/settings.h"
#include "terminal/statlog.h"
#include "terminal/statusfile.h"

class SerialBackend;

// The program state.  All of it is zero at start-up; it lives only in memory.
struct ProgState {
    std::int16_t statflag = 0;  // statistics mode: poll and log while non-zero
    std::int16_t quietmode = 0; // quiet mode: device output and poll times not shown
    std::int64_t time0 = 0;     // reading from which the current clock string was made
    std::int64_t time1 = 0;     // time of the last poll (or of "stat on")
    std::int64_t time2 = 0;     // reading of the current loop pass
    char lognamenew[80] = "";   // daily name for the statistics log now being written
    bool done = false;          // ESC typed: the loop ends after this pass
    bool savelog = false;       // set by the pass that rolled the log over
    std::int64_t polls = 0;     // poll commands sent in this run
    bool toldretype = false;    // the console has said once that a killed line is typed again

    // Intervals and timeouts, on the monotonic clock (clock.h).
    std::int64_t mtime1 = 0;   // seconds at the last poll (or "stat on"): the poll test
    std::int64_t msumtry = 0;  // seconds at the last try to write a kept sum record
    std::int64_t lastio = 0;   // ms at the last poll command sent, or the end of a hold of the
                               // loop (the driver's last byte counts too: devicequiet)
    std::int64_t rollwait = 0; // ms since which a due rollover waits for a quiet device (0: none)
    std::int64_t pollwait = 0; // ms since which a due poll waits for a quiet device (0: none)

    // The day rollover (rollover.h).
    std::int64_t logday = 0;     // program-clock day on which the statistics log was begun
    std::string sumpending;      // a sum record not written yet, tried again at each poll time
    std::string sumfor;          // the daily log that sumpending comes from
    std::uint32_t summarker = 0; // the marker of sumpending's record
};

// What the command line asked for at start-up.
struct StartMode {
    bool stat = false;       // start statistics mode without keys (--stat)
    bool quiet = false;      // start in quiet mode (--quiet)
    bool timestamps = false; // the time before each line (--timestamps)
    std::string log;         // the session log to open at start (--log), "" none
    std::string device;      // the serial device given for this run (--device), "" none
    bool brief = false;      // a journal's console (--brief, journal.h)
};

// The session log that the command key starts when --log named none.
inline constexpr const char *sessionlogdefault = "dravik-session.log";

struct Session {
    explicit Session(std::string cfgname = "dravik.cfg") { settings.cfgname = std::move(cfgname); }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    Settings settings;
    ProgState state;
    Console con;
    StatLog log{con};
    ConsoleIO io;
    SerialBackend *serial = nullptr; // the serial back end (not owned)
    StartMode start;
    OperatorLine line;                       // the operator's line on the device and the polls
    CommandKey cmd;                          // the command key and the key after it
    std::string logname = sessionlogdefault; // the session log that the command key starts
    PortWatch port;           // the serial port's state (reconnect in headless statistics mode)
    StatusFile status;        // the status file beside the logs (statusfile.h)
    int seqtimeout_ms = 2000; // a device's screen-control sequence idle this long is dropped
};
