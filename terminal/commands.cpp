#include "terminal/commands.h"

#include <cstring>

#include "terminal/console.h"
#include "terminal/clock.h"
#include "terminal/settings.h"
#include "terminal/state.h"

void info() {
    conprintf("Program Parameters:\n");
    conprintf("  Comm port: %d\n", port);
    conprintf("  Device port: %s\n", devname);
    conprintf("  Query loop time: %d\n", int(qtime));
    conprintf("  Log file path: %s\n", logpath);
    conprintf("  Log file name: %s\n", logname);
    conprintf("  Sum stat file name: %s\n", sumname);
    conprintf("  Daily log file name: %s\n\n", lognamenew);
    conprintf("BCC additional commands:\n");
    conprintf("  Esc - terminate programm\n");
    conprintf("  $stat on|off - write device statistics mode on|off.\n");
    conprintf("  $quiet on|off - quiet mode on|off.\n");
    conprintf("  $mode ? - show program mode.\n");
    conprintf("  $help - this page.\n\n");
}

namespace {

// The whole line equals cmd (a NUL key inside the line makes it differ).
bool is(const char *line, std::size_t n, const char *cmd) {
    return n == std::strlen(cmd) && std::memcmp(line, cmd, n) == 0;
}

} // namespace

void userfunction() {
    char function[80];
    std::size_t n = 0;
    for (;;) {
        int key = getch();
        if (key < 0) return; // no more keys, or a signal: the command is dropped
        if (key == 13) break;
        if (n + 1 < sizeof function) {
            putch(key);
            function[n++] = char(key);
        }
    }
    function[n] = '\0';

    if (is(function, n, "stat on")) {
        statflag = 1;
        time1 = readclock();
    } else if (is(function, n, "stat off")) {
        statflag = 0;
    } else if (is(function, n, "mode ?")) {
        conprintf("\nstat mode is %s.\n", statflag ? "on" : "off");
        conprintf("quiet mode is %s.\n\n", quietmode ? "on" : "off");
    } else if (is(function, n, "quiet off")) {
        quietmode = 0;
    } else if (is(function, n, "quiet on")) {
        quietmode = 1;
    } else if (is(function, n, "help")) {
        info();
    } else {
        conprintf("\n%s - undefined user command.\n\r\n", function);
    }
}
