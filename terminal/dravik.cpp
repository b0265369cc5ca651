#include "terminal/dravik.h"

#include <csignal>

#include "common/plovlib.h"
#include "common/pollrecord.h"
#include "terminal/clock.h"
#include "terminal/commands.h"
#include "terminal/rollover.h"
#include "terminal/screenctl.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"
#include "terminal/session.h"
#include "terminal/signals.h"
#include "terminal/waiter.h"

namespace {

const int speed = 9600, parity = 0, bits = 8, stopbits = 1;

void sendtext(const char *text) {
    for (const char *p = text; *p; ++p)
        SerialOut(static_cast<unsigned char>(*p & 0x7F));
}

void endconsole(Session &s) {
    s.io.consoleclose(s.con);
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

// Statistics mode from the command line: the Enter that brings up the device's prompt,
// then "stat on" as if the operator had typed it.
void startstat(Session &s) {
    SerialOut('\r');
    static const char cmd[] = "stat on";
    s.con.conprintf("%s", cmd);
    runcommand(s, cmd, sizeof cmd - 1);
}

// One key from the operator: ESC ends the loop after this pass, '$' starts a command,
// every other key goes to the device.  True when a command was run.
bool relaykey(Session &s) {
    int key = s.con.getch();
    if (key == 27) s.state.done = true;
    if (key == '$') {
        s.log.flush(); // the command holds the loop for as long as the operator types
        userfunction(s);
        return true;
    }
    if (key >= 0) SerialOut(static_cast<unsigned char>(key & 0x7F));
    return false;
}

// The poll, when statistics mode is on and more than qtime seconds have passed on the
// monotonic clock (in whole seconds, so qtime 120 polls every 121 seconds).
void pollstep(Session &s) {
    ProgState &st = s.state;
    if (!st.statflag || nowsec() - st.mtime1 <= s.settings.qtime || rollwaiting(s)) return;
    st.time1 = readclock();
    s.log.logmarker(st.time1);
    writecommand(s.settings.devname);
    st.lastio = nowms();
    st.mtime1 = nowsec();
    st.time1 = readclock();
    st.time0 = st.time1;
    if (!st.quietmode) s.con.conprintf("\n%s\n", clockstring(st.time0));
}

// One received byte: shown and logged; CR dropped, ESC starts a screen-control sequence.
// True when a byte was there.
bool receivestep(Session &s) {
    int c = getccb();
    if (c == -1) return false;
    s.state.lastio = nowms();
    if (c == 13) {
        // a CR is neither shown nor logged
    } else if (c == 27) {
        terminal(s);
    } else {
        if (!s.state.quietmode) s.con.putch(c & 0x7F);
        if (s.state.statflag) s.log.logputc(c & 0x7F);
    }
    return true;
}

void mainloop(Session &s) {
    ProgState &st = s.state;
    std::int64_t lastdraw = nowms();
    st.savelog = false;
    while (!sigpending()) {
        st.time2 = st.time0 = readclock();
        rollover(s, st.time2);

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
    s.con.conerror("\nCommunication not terminated.\n");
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

    c.loadsettings();
    s.log.logopen(c.logname);
    s.con.conprintf("dravik - Morvesa VARL-IP console terminal and poller\n\n");

    st.time0 = readclock();
    rollstart(s, st.time0);
    info(s);
    s.con.conprintf("Waiting for Enter key to BCC mode ...");

    if (SetSerial(c.port, speed, parity, bits, stopbits) != 0) {
        s.con.conprintf("Port setting error.\n");
        s.log.logclose();
        endconsole(s);
        return 99;
    }
    initserial();

    if (s.start.quiet) st.quietmode = 1;
    if (s.start.stat) startstat(s);
    mainloop(s);

    switch (sigpending()) {
    case 0:
        break;
    case SIGQUIT:
        return c_break(s);
    default:
        return closeend(s);
    }

    int e = SError.load();
    if (e == 0) {
        s.con.conerror("\nProgram terminated. Bye.");
    } else if (e == 1) {
        s.con.conerror("\nBuffer overflow error.");
    } else {
        s.con.conerror("\nUnknown error, SError = %d", e);
    }
    terminate();
    closeserial();
    s.log.logclose();
    endconsole(s);
    return 0;
}
