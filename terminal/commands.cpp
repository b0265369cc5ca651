/*
 * Turns the operator's input into changes of the shared Session. A '$' line is collected by
 * userfunction and matched by runcommand; a command key arrives at keycommand already decoded as a
 * KeyAction. Answers go out through s.con, so they also reach an open session log. runcommand
 * changes only flags and start times in ProgState, and nothing is polled here. termstate works the
 * state out from the session's and the port's flags at each call instead of storing it.
 */
#include "terminal/commands.h"

#include <cstring>

#include "terminal/clock.h"
#include "terminal/dravik.h"
#include "terminal/keyread.h"
#include "terminal/serial/serial.h"
#include "terminal/session.h"

namespace {

// The device and its line settings: "/dev/ttyS1, 9600 8N1".
std::string serialline(const Session &s) {
    std::string path = serialportname(s.settings.port);
    if (path.empty()) path = "no device";
    if (!s.start.device.empty()) path += " (--device)";
    return path + ", " + linesettingtext(linespeed, lineparity, linebits, linestopbits);
}

} // namespace

void info(Session &s) {
    Console &con = s.con;
    const Settings &c = s.settings;
    con.conprintf("Program Parameters:\n");
    con.conprintf("  Comm port: %d\n", c.port);
    con.conprintf("  Serial line: %s\n", serialline(s).c_str());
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
    con.conprintf("  %s ? - the command keys.\n", keyname(s.settings.cmdkey).c_str());
    con.conprintf("  $stat on|off - write device statistics mode on|off.\n");
    con.conprintf("  $quiet on|off - quiet mode on|off.\n");
    con.conprintf("  $mode ? - show program mode.\n");
    con.conprintf("  $help - this page.\n\n");
}

namespace {

// The whole line equals cmd (a NUL key inside the line makes it differ).
bool is(const char *line, std::size_t n, const char *cmd) {
    // The length is tested first, so memcmp stays inside both strings. "stat on" has 7 characters;
    // with a trailing blank n is 8 and the line differs.
    return n == std::strlen(cmd) && std::memcmp(line, cmd, n) == 0;
}

} // namespace

// function must end in NUL although n is passed too: the comparisons use n, but the answer to an
// undefined command prints up to the first NUL.
void runcommand(Session &s, const char *function, std::size_t n) {
    ProgState &st = s.state;
    if (is(function, n, "stat on")) {
        // Both start times are taken afresh, one from the program clock and one from the monotonic
        // clock. "stat on" typed while the mode is already on restarts them as well.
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
    // Call only with n > 0, since n is unsigned and would wrap. The echo steps back, overwrites
    // the character with a blank and steps back again.
    auto erase = [&] {
        --n;
        s.con.conprintf("\b \b");
    };
    for (;;) {
        int key = s.con.getch();
        if (key < 0) return; // no more keys, or a signal: the command is dropped
        // Enter is 13 here because the console turns off the translation of CR to LF; a line feed
        // (10) is stored like other control keys.
        if (key == 13) break;
        // A cursor or function key means nothing here: its sequence is dropped whole.  A
        // lone ESC is a key like the others.
        if (key == keyesc && !keysequencetail(s.con).empty()) continue;
        if (key == '\b' || key == 127) {
            if (n > 0) erase();
            continue;
        }
        if (key == 0x15) { // Ctrl-U
            while (n > 0)
                erase();
            continue;
        }
        if (key == 0x17) { // Ctrl-W
            // Blanks at the end go first, then the word before them: "stat on " becomes "stat ".
            // Testing n > 0 first keeps function[n - 1] inside the buffer.
            while (n > 0 && (function[n - 1] == ' ' || function[n - 1] == '\t'))
                erase();
            while (n > 0 && function[n - 1] != ' ' && function[n - 1] != '\t')
                erase();
            continue;
        }
        // One byte stays free for the closing NUL: with 80 bytes the last key is stored at n = 78,
        // and at n = 79 further keys are ignored.
        if (n + 1 < sizeof function) {
            s.con.putch(key);
            function[n++] = char(key);
        }
    }
    function[n] = '\0';
    runcommand(s, function, n);
}

TermState termstate(const Session &s) {
    // The first match wins, so the order is the priority: the end of the session hides a port
    // failure, and a port that is down shows as waiting even with statistics off. polling is left
    // only when none of the others holds.
    if (s.state.done) return TermState::ending;
    if (s.port.failed) return TermState::portrefused;
    if (s.port.down) return TermState::waiting;
    if (!s.state.statflag) return TermState::statoff;
    return TermState::polling;
}

bool sessionlogon(Session &s, const std::string &name) {
    Console &con = s.con;
    // On failure the message reaches only the screen, and the session goes on without a log.
    if (!con.sessionlog.open(name)) {
        con.conprintf("%ssession log %s: %s; not logging\n", con.freshline(), name.c_str(),
                      con.sessionlog.error().c_str());
        return false;
    }
    return true;
}

void sessionlogoff(Session &s) {
    s.con.sessionlog.close();
}

namespace {

// The line for 'l' names the open log, or else the file that the key would open, so the operator
// sees the name before switching it on.
void showkeys(Session &s) {
    Console &con = s.con;
    std::string k = keyname(s.settings.cmdkey);
    con.conprintf("%sCommand keys (%s, then one key):\n", con.freshline(), k.c_str());
    con.conprintf("  ?  this list\n");
    con.conprintf("  b  send a BREAK\n");
    con.conprintf("  c  send Ctrl-C\n");
    con.conprintf("  e  send ESC (the session goes on)\n");
    con.conprintf("  l  session log on|off (%s)\n",
                  con.sessionlog.isopen() ? con.sessionlog.name().c_str() : s.logname.c_str());
    con.conprintf("  t  timestamps on|off\n");
    con.conprintf("  s  status\n");
    con.conprintf("  q  end the session, as Esc does\n");
    con.conprintf("  %s  send %s\n", k.c_str(), k.c_str());
}

void showstatus(Session &s) {
    Console &con = s.con;
    const ProgState &st = s.state;
    con.conprintf("%sstate: %s\n", con.freshline(),
                  std::string(termstatename(termstate(s))).c_str());
    con.conprintf("  serial line: %s\n", serialline(s).c_str());
    con.conprintf("  statistics mode: %s, every %d s, %lld polls so far\n",
                  st.statflag ? "on" : "off", int(s.settings.qtime),
                  static_cast<long long>(st.polls));
    con.conprintf("  quiet mode: %s\n", st.quietmode ? "on" : "off");
    con.conprintf("  statistics log: %s\n", s.settings.logname);
    if (con.sessionlog.isopen()) {
        con.conprintf("  session log: %s\n", con.sessionlog.name().c_str());
    } else {
        con.conprintf("  session log: off\n");
    }
    con.conprintf("  timestamps: %s\n", con.timestamps() ? "on" : "off");
}

} // namespace

void keycommand(Session &s, KeyAction a, unsigned char key) {
    Console &con = s.con;
    // key is used only for unknown, where the message names it; the other actions are complete in
    // a.
    switch (a) {
    case KeyAction::help:
        showkeys(s);
        break;
    case KeyAction::brk:
        con.conprintf("%sBREAK %s\n", con.freshline(), SerialBreak() == 0 ? "sent" : "not sent");
        break;
    case KeyAction::log:
        if (con.sessionlog.isopen()) {
            std::string name = con.sessionlog.name();
            // Written before the log is closed, so the "off" line is still logged. The "on" line
            // below comes after opening for the same reason: the log records both its own ends.
            con.conprintf("%ssession log %s off\n", con.freshline(), name.c_str());
            sessionlogoff(s);
        } else if (sessionlogon(s, s.logname)) {
            con.conprintf("%ssession log %s on\n", con.freshline(), s.logname.c_str());
        }
        break;
    case KeyAction::stamps:
        // Switched before the message, so the new setting already applies to it: "timestamps on"
        // carries a stamp and "timestamps off" does not.
        con.settimestamps(!con.timestamps());
        con.conprintf("%stimestamps %s\n", con.freshline(), con.timestamps() ? "on" : "off");
        break;
    case KeyAction::status:
        showstatus(s);
        break;
    case KeyAction::unknown: {
        std::string k = keyname(s.settings.cmdkey);
        con.conprintf("%s%s %s: no such command key (%s ? lists them)\n", con.freshline(),
                      k.c_str(), keyname(key).c_str(), k.c_str());
        break;
    }
    default:
        break; // the keys for the device and the end of the session are the loop's
    }
}
