/*
 * Sets up the serial port and waits for a device that is absent at a --stat start or lost later.
 * After a failed setport the cause from serialfailure decides: absent can be waited for, another
 * cause is reported and ends the trying. The wait lives in s.port, as down and nexttry.
 */
#include "terminal/portwatch.h"

#include <string>

#include "terminal/clock.h"
#include "terminal/dravik.h"
#include "terminal/journal.h"
#include "terminal/serial/serial.h"
#include "terminal/session.h"
#include "terminal/statusfile.h"

namespace {

int setport(Session &s) {
    return SetSerial(s.settings.port, linespeed, lineparity, linebits, linestopbits);
}

// Call it right after the refused setport, whose failure it reads.
void sayrefusal(Session &s) {
    SerialFailure f = serialfailure();
    statusrefused(s, f.reason);
    if (s.start.brief) {
        std::string path = serialportname(s.settings.port);
        brief(s, "Port setting error." +
                     (f.reason.empty() ? "" : " " + (path.empty() ? "" : path + ": ") + f.reason));
        return;
    }
    s.con.conprintf("%sPort setting error.\n", s.con.freshline());
    if (f.reason.empty()) return;
    std::string path = serialportname(s.settings.port);
    if (path.empty()) {
        s.con.stateprintf("%s\n", f.reason.c_str());
    } else {
        s.con.stateprintf("%s: %s\n", path.c_str(), f.reason.c_str());
    }
}

void waitfordevice(Session &s) {
    s.port.down = true;
    s.port.nexttry = nowms() + portretryms;
}

} // namespace

PortOpen openport(Session &s) {
    s.port = PortWatch{};
    if (setport(s) == 0) {
        initserial();
        return PortOpen::up;
    }
    if (s.start.stat && serialfailure().error == PortError::absent) {
        brief(s, "device " + journaldevice(s) + " absent, waiting");
        waitfordevice(s);
        return PortOpen::waiting;
    }
    sayrefusal(s);
    return PortOpen::failed;
}

void portlost(Session &s) {
    closeserial();
    SError.store(0);
    brief(s, "device " + journaldevice(s) + " gone, waiting");
    waitfordevice(s);
}

// False also covers a refusal for good; s.port.failed tells that apart from a wait that goes on.
bool portretry(Session &s) {
    // For a port lost at 10000 ms nexttry is 12000, so a pass at 11999 returns here without trying
    // the port.
    if (!s.port.down || nowms() < s.port.nexttry) return false;
    if (setport(s) != 0) {
        if (serialfailure().error == PortError::absent) {
            s.port.nexttry = nowms() + portretryms;
            return false;
        }
        sayrefusal(s);
        // Ending the wait stops the tries, so the refusal is reported once.
        s.port.down = false;
        s.port.failed = true;
        return false;
    }
    s.port.down = false;
    SError.store(0);
    initserial();
    brief(s, "device back, polling");
    return true;
}
