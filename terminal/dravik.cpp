#include "terminal/dravik.h"

#include <csignal>
#include <ctime>

#include "common/plovlib.h"
#include "terminal/commands.h"
#include "terminal/console.h"
#include "terminal/consoleio.h"
#include "terminal/poller.h"
#include "terminal/clock.h"
#include "terminal/rollover.h"
#include "terminal/screenctl.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"
#include "terminal/settings.h"
#include "terminal/signals.h"
#include "terminal/state.h"
#include "terminal/statlog.h"

namespace {

const int speed = 9600, parity = 0, bits = 8, stopbits = 1;

void sendtext(const char *text) {
    for (const char *p = text; *p; ++p)
        SerialOut(static_cast<unsigned char>(*p & 0x7F));
}

long long nowms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void endconsole() {
    consoleclose();
    sigrestore();
}

// The close of the console window (SIGINT, SIGHUP, SIGTERM): no shut-down steps.
int closeend() {
    logclose();
    i_disable();
    closeserial();
    endconsole();
    return 255;
}

void mainloop() {
    char date0[80], sztime[20];
    long long lastdraw = nowms();
    savelog = false;
    while (!sigpending()) {
        time2 = time0 = readclock();
        copytext(date0, clockstring(time0));
        getsvalue(date0, sztime, 4);
        rollover(sztime, time2);

        bool busy = false;
        bool command = false;
        if (kbhit()) {
            busy = true;
            int key = getch();
            if (key == 27) done = true;
            if (key == '$') {
                userfunction();
                command = true;
            } else if (key >= 0) {
                SerialOut(static_cast<unsigned char>(key & 0x7F));
            }
        }
        if (!command) {
            if (statflag && time2 - time1 > qtime) {
                time1 = readclock();
                logmarker(time1);
                writecommand(devname);
                time1 = readclock();
                time0 = time1;
                if (!quietmode) conprintf("\n%s\n", clockstring(time0));
            }
            int c = getccb();
            if (c != -1) {
                busy = true;
                if (c == 13) {
                    // a CR is neither shown nor logged
                } else if (c == 27) {
                    terminal();
                } else {
                    if (!quietmode) putch(c & 0x7F);
                    if (statflag) logputc(c & 0x7F);
                }
            }
        }
        if (done || SError.load() != 0 || sigpending()) break;

        long long now = nowms();
        if (busy) {
            if (now - lastdraw >= 100) {
                consoleflush();
                lastdraw = now;
            }
            continue;
        }
        serialwakeclear();
        if (ringcount() > 0 || kbhit()) continue;
        consoleflush();
        lastdraw = now;
        waitfor(100, true, true);
    }
}

} // namespace

void writecommand(const char *ptdevname) {
    char command[80];
    copytext(command, "sh dev ");
    appendtext(command, ptdevname);
    appendtext(command, "\r\n");
    sendtext(command);
}

void terminate() {
    char command[80];
    copytext(command, "exit\r\n");
    sendtext(command);
}

int c_break() {
    logclose();
    i_disable();
    closeserial();
    conerror("\nCommunication not terminated.\n");
    endconsole();
    return 0;
}

int WinMain() {
    char date0[80], temp[80];
    done = false;
    siginstall();
    consoleopen();

    loadsettings();
    logopen(logname);
    conprintf("dravik - Morvesa VARL-IP console terminal and poller\n\n");

    time0 = readclock();
    copytext(date0, clockstring(time0));
    withpath(temp, makelogname(date0));
    copytext(lognamenew, temp);
    info();
    conprintf("Waiting for Enter key to BCC mode ...");

    if (SetSerial(port, speed, parity, bits, stopbits) != 0) {
        conprintf("Port setting error.\n");
        logclose();
        endconsole();
        return 99;
    }
    initserial();

    mainloop();

    switch (sigpending()) {
    case 0:
        break;
    case SIGQUIT:
        return c_break();
    default:
        return closeend();
    }

    int e = SError.load();
    if (e == 0) {
        conerror("\nProgram terminated. Bye.");
    } else if (e == 1) {
        conerror("\nBuffer overflow error.");
    } else {
        conerror("\nUnknown error, SError = %d", e);
    }
    terminate();
    closeserial();
    logclose();
    endconsole();
    return 0;
}
