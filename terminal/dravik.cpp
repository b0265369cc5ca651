#include "terminal/dravik.h"

#include <algorithm>
#include <csignal>

#include "common/plovlib.h"
#include "common/pollrecord.h"
#include "terminal/clock.h"
#include "terminal/commands.h"
#include "terminal/journal.h"
#include "terminal/keyread.h"
#include "terminal/rollover.h"
#include "terminal/screenctl.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"
#include "terminal/session.h"
#include "terminal/signals.h"
#include "terminal/statusfile.h"
#include "terminal/waiter.h"

namespace {

// A due poll waits until the device has been quiet this long (the quiet that ends an
// answer, as after a line-kill), at most pollwaitmax (a device that never stops).
constexpr std::int64_t pollquietms = linequietms;
constexpr std::int64_t pollwaitmax = 5000;
// A pass that starts this long after the one before means the loop was held (an operator
// command, a screen-control sequence, SIGSTOP, a machine that was suspended): bytes may
// still be on their way from the line into the ring, so the quiet starts again.
constexpr std::int64_t loopheldms = 500;

void sendtext(const char *text) {
    for (const char *p = text; *p; ++p)
        SerialOut(static_cast<unsigned char>(*p & 0x7F));
}

void endconsole(Session &s) {
    statusending(s);
    s.io.consoleclose(s.con);
    s.con.sessionlog.close();
    sigrestore();
}

// The close of the console window (SIGINT, SIGHUP, SIGTERM): no shut-down steps.
int closeend(Session &s) {
    s.log.logclose();
    i_disable();
    closeserial();
    endconsole(s);
    return 255;
}

// The port cannot be set up (the reason has been printed): exit code 99.
int portfailend(Session &s) {
    s.log.logclose();
    endconsole(s);
    return 99;
}

// Statistics mode from the command line: the Enter that brings up the device's prompt,
// then "stat on" as if the operator had typed it.
void startstat(Session &s) {
    SerialOut('\r');
    static const char cmd[] = "stat on";
    if (!s.start.brief) s.con.conprintf("%s", cmd);
    runcommand(s, cmd, sizeof cmd - 1);
}

// A key for the device, unless the operator's line holds it while a poll answer arrives.
void sendkey(Session &s, int key) {
    unsigned char c = static_cast<unsigned char>(key & 0x7F);
    if (s.line.key(c)) SerialOut(c);
}

// The end of the session (a lone ESC, or the command key's 'q'): the ESC goes out at
// once, after any keys held.
void endsession(Session &s) {
    s.state.done = true;
    for (char c : s.line.takeheld())
        SerialOut(static_cast<unsigned char>(c));
    SerialOut(keyesc);
}

// The key after the command key.
void commandkey(Session &s, KeyAction a, int key) {
    switch (a) {
    case KeyAction::none:
        return;
    case KeyAction::cancel:
        keysequencetail(s.con); // a cursor or function key is dropped whole
        return;
    case KeyAction::ctrlc:
        sendkey(s, 0x03);
        return;
    case KeyAction::esc:
        sendkey(s, keyesc);
        return;
    case KeyAction::sendkey:
        sendkey(s, s.cmd.key());
        return;
    case KeyAction::quit:
        endsession(s);
        return;
    default:
        keycommand(s, a, static_cast<unsigned char>(key));
        return;
    }
}

// One key from the operator: the command key and the key after it are dravik's, a lone
// ESC ends the loop after this pass, '$' starts a command, every other key goes to the
// device, a cursor or function key's sequence whole.  True when a command was run.
bool relaykey(Session &s) {
    int key = s.con.getch();
    if (key < 0) return false;
    KeyAction a = s.cmd.take(static_cast<unsigned char>(key));
    if (a != KeyAction::send) {
        commandkey(s, a, key);
        return false;
    }
    if (key == '$') {
        s.log.flush(); // the command holds the loop
        userfunction(s);
        return true;
    }
    if (key != keyesc) {
        sendkey(s, key);
        return false;
    }
    std::string tail = keysequencetail(s.con);
    if (tail.empty()) {
        endsession(s);
        return false;
    }
    sendkey(s, keyesc);
    for (char c : tail)
        sendkey(s, static_cast<unsigned char>(c));
    return false;
}

// The killed line typed again and the keys held while a poll answer arrived go out once
// it is over.
void releasekeys(Session &s) {
    for (char c : s.line.release(nowms()))
        SerialOut(static_cast<unsigned char>(c & 0x7F));
}

// One received byte: shown and logged; CR dropped, ESC starts a screen-control sequence.
// True when a byte was there.
bool receivestep(Session &s) {
    int c = getccb();
    if (c == -1) return false;
    s.line.received(lastreceived());
    if (c == 13) {
        // a CR is neither shown nor logged
    } else if (c == 27) {
        terminal(s);
    } else {
        if (!s.state.quietmode) {
            s.con.putch(c & 0x7F);
        } else {
            s.con.logputch(c & 0x7F); // the session log keeps what quiet mode hides
        }
        if (s.state.statflag) s.log.logputc(c & 0x7F);
    }
    return true;
}

// Everything still in the receive ring, shown and logged: before a marker, a poll or a
// rollover, and when the device has hung up.
void drainring(Session &s) {
    while (ringcount() > 0)
        receivestep(s);
}

// The poll interval starts again (the device has come back).
void restartpoll(Session &s) {
    s.state.time1 = readclock();
    s.state.mtime1 = nowsec();
}

// The poll, when statistics mode is on, more than qtime seconds have passed on the
// monotonic clock (in whole seconds, so qtime 120 polls every 121 seconds) and no
// rollover waits for a quiet device.  Every byte already received is logged first, and
// the poll waits for pollquietms of quiet from the line, so that an answer still
// arriving (the loop was held while it came) ends in the record it belongs to.
void pollstep(Session &s) {
    ProgState &st = s.state;
    if (!st.statflag || nowsec() - st.mtime1 <= s.settings.qtime || rollwaiting(s) || s.port.down) {
        st.pollwait = 0;
        return;
    }
    // A line the operator has half typed is finished or killed first.
    switch (s.line.beforepoll(nowms(), s.settings.qtime)) {
    case OperatorLine::Poll::wait:
        return;
    case OperatorLine::Poll::kill:
        if (s.line.retyping() && !st.toldretype) {
            st.toldretype = true;
            s.con.conprintf("%sA poll is due: your line is cleared and typed again after the "
                            "answer.\n",
                            s.con.freshline());
        }
        SerialOut(s.settings.linekill);
        st.lastio = nowms();
        return;
    case OperatorLine::Poll::go:
        break;
    }
    drainring(s);
    std::int64_t ms = nowms();
    if (st.pollwait == 0) st.pollwait = ms;
    if (ms - devicequiet(s) < pollquietms && ms - st.pollwait < pollwaitmax) return;
    st.pollwait = 0;
    drainring(s);
    st.time1 = readclock();
    s.log.logmarker(st.time1);
    writecommand(s.settings.devname);
    ++st.polls;
    s.line.pollsent(nowms());
    st.lastio = nowms();
    st.mtime1 = nowsec();
    st.time1 = readclock();
    st.time0 = st.time1;
    if (!st.quietmode) {
        s.con.conprintf("\n%s\n", clockstring(st.time0));
    } else {
        s.con.logprintf("\n%s\n", clockstring(st.time0));
    }
}

void mainloop(Session &s) {
    ProgState &st = s.state;
    std::int64_t lastdraw = nowms();
    std::int64_t lastpass = nowms();
    st.savelog = false;
    while (!sigpending()) {
        std::int64_t passat = nowms();
        if (passat - lastpass >= loopheldms) st.lastio = std::max(st.lastio, passat);
        lastpass = passat;
        st.time2 = st.time0 = readclock();
        // What came before a rollover is logged in the log it came to.
        if (rolldue(st.logday, st.time2)) drainring(s);
        rollover(s, st.time2);

        if (portretry(s)) {
            sendkey(s, '\r'); // the device shows its prompt; the next poll is a qtime away
            restartpoll(s);
        }
        if (s.port.failed) break;
        releasekeys(s);
        statusstep(s);

        bool busy = false;
        bool command = false;
        if (s.con.kbhit()) {
            busy = true;
            command = relaykey(s);
        }
        if (!command) {
            pollstep(s);
            if (receivestep(s)) busy = true;
        }
        if (SError.load() == 2) {
            drainring(s);
            if (s.start.stat && !st.done && !sigpending()) {
                portlost(s);
                continue;
            }
        }
        if (st.done || SError.load() != 0 || sigpending()) break;

        std::int64_t now = nowms();
        s.log.idleflush(now);
        if (busy) {
            if (now - lastdraw >= 100) {
                s.con.consoleflush();
                lastdraw = now;
            }
            continue;
        }
        serialwakeclear();
        if (ringcount() > 0 || s.con.kbhit()) continue;
        s.con.consoleflush();
        lastdraw = now;
        waitfor(100, s.con.keyfd(), true);
    }
}

} // namespace

void writecommand(const char *ptdevname) {
    char command[80];
    copytext(command, recpollcmd);
    appendtext(command, ptdevname);
    appendtext(command, reclineend);
    sendtext(command);
}

void terminate() {
    char command[80];
    copytext(command, reclogoff);
    appendtext(command, reclineend);
    sendtext(command);
}

int c_break(Session &s) {
    s.log.logclose();
    i_disable();
    closeserial();
    if (s.start.brief) {
        brief(s, "Communication not terminated.");
    } else {
        s.con.conerror("\nCommunication not terminated.\n");
    }
    endconsole(s);
    return 0;
}

int WinMain(Session &s) {
    ProgState &st = s.state;
    Settings &c = s.settings;
    st.done = false;
    if (s.serial) serialbackend(s.serial);
    siginstall();
    s.io.consoleopen(s.con);
    s.con.settimestamps(s.start.timestamps);
    if (!s.start.log.empty()) {
        s.logname = s.start.log;
        sessionlogon(s, s.logname);
    }

    c.loadsettings();
    s.line.setlinekill(c.linekill);
    s.cmd.setkey(c.cmdkey);
    s.log.logopen(c.logname);
    statusopen(s);
    if (!s.start.brief) s.con.conprintf("dravik - Morvesa VARL-IP console terminal and poller\n\n");

    st.time0 = readclock();
    rollstart(s, st.time0);
    if (s.start.brief) {
        briefstart(s); // one line for the journal (journal.h)
    } else {
        info(s);
        s.con.conprintf("Waiting for Enter key to BCC mode ...");
    }

    if (openport(s) == PortOpen::failed) return portfailend(s);

    if (s.start.quiet) st.quietmode = 1;
    if (s.start.stat) startstat(s);
    mainloop(s);
    if (s.port.failed) return portfailend(s);

    switch (sigpending()) {
    case 0:
        break;
    case SIGQUIT:
        return c_break(s);
    default:
        return closeend(s);
    }

    int e = SError.load();
    std::string end = e == 0   ? "Program terminated. Bye."
                      : e == 1 ? "Buffer overflow error."
                               : "Unknown error, SError = " + std::to_string(e);
    if (s.start.brief) {
        brief(s, end);
    } else {
        s.con.conerror("\n%s", end.c_str());
    }
    terminate();
    closeserial();
    s.log.logclose();
    endconsole(s);
    return 0;
}
