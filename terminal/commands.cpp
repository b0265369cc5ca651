#include "terminal/commands.h"

#include <cstring>

#include "terminal/clock.h"
#include "terminal/dravik.h"
#include "terminal/keyread.h"
#include "terminal/serial/serial.h"
#include "terminal/session.h"

void info(Session &s) {
    Console &con = s.con;
    const Settings &c = s.settings;
    con.conprintf("Program Parameters:\n");
    con.conprintf("  Comm port: %d\n", c.port);
    std::string path = serialportname(c.port);
    con.conprintf("  Serial line: %s, %s\n", path.empty() ? "no device" : path.c_str(),
                  linesettingtext(linespeed, lineparity, linebits, linestopbits).c_str());
    con.conprintf("  Device port: %s\n", c.devname);
    if (c.devname[0] == '\0')
        con.conprintf("  (devname= is empty: each poll sends \"sh dev \" with nothing after it)\n");
    con.conprintf("  Query loop time: %d\n", int(c.qtime));
    con.conprintf("  Log file path: %s\n", c.logpath);
    con.conprintf("  Log file name: %s\n", c.logname);
    con.conprintf("  Sum stat file name: %s\n", c.sumname);
    con.conprintf("  Daily log file name: %s\n\n", s.state.lognamenew);
    con.conprintf("BCC additional commands:\n");
    con.conprintf("  Esc - terminate programm\n");
    con.conprintf("  $stat on|off - write device statistics mode on|off.\n");
    con.conprintf("  $quiet on|off - quiet mode on|off.\n");
    con.conprintf("  $mode ? - show program mode.\n");
    con.conprintf("  $help - this page.\n\n");
}

namespace {

// The whole line equals cmd (a NUL key inside the line makes it differ).
bool is(const char *line, std::size_t n, const char *cmd) {
    return n == std::strlen(cmd) && std::memcmp(line, cmd, n) == 0;
}

} // namespace

void runcommand(Session &s, const char *function, std::size_t n) {
    ProgState &st = s.state;
    if (is(function, n, "stat on")) {
        st.statflag = 1;
        st.time1 = readclock();
        st.mtime1 = nowsec();
    } else if (is(function, n, "stat off")) {
        st.statflag = 0;
    } else if (is(function, n, "mode ?")) {
        s.con.conprintf("\nstat mode is %s.\n", st.statflag ? "on" : "off");
        s.con.conprintf("quiet mode is %s.\n\n", st.quietmode ? "on" : "off");
    } else if (is(function, n, "quiet off")) {
        st.quietmode = 0;
    } else if (is(function, n, "quiet on")) {
        st.quietmode = 1;
    } else if (is(function, n, "help")) {
        info(s);
    } else {
        s.con.conprintf("\n%s - undefined user command.\n\r\n", function);
    }
}

void userfunction(Session &s) {
    char function[80];
    std::size_t n = 0;
    for (;;) {
        int key = s.con.getch();
        if (key < 0) return; // no more keys, or a signal: the command is dropped
        if (key == 13) break;
        // A cursor or function key means nothing here: its sequence is dropped whole.  A
        // lone ESC is a key like the others.
        if (key == keyesc && !keysequencetail(s.con).empty()) continue;
        if (n + 1 < sizeof function) {
            s.con.putch(key);
            function[n++] = char(key);
        }
    }
    function[n] = '\0';
    runcommand(s, function, n);
}
