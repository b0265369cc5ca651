/*
 * Collects the rest of an escape sequence in a local buffer and applies it only once its final
 * letter has come, so a sequence cut short changes nothing. While no byte is there, the loop
 * flushes the console and waits for what remains of the time limit.
 */
#include "terminal/screenctl.h"

#include <cstring>

#include "common/plovlib.h"
#include "terminal/clock.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"
#include "terminal/session.h"
#include "terminal/signals.h"
#include "terminal/waiter.h"

namespace {

bool isfinal(int c) {
    return c == 'J' || c == 'H' || c == 'K' || c == 'D' || c == 'C';
}

} // namespace

void applycontrol(Console &con, const char *control) {
    if (std::strcmp(control, "[H") == 0) {
        con.gotoxy(1, 1);
    } else if (std::strcmp(control, "[2J") == 0) {
        con.clrscr();
    } else if (const char *semi = std::strchr(control, ';')) {
        // The row is read from the second character on, the column just after the ';'.
        int row = control[0] ? strtoi32(control + 1) : 0;
        int column = strtoi32(semi + 1);
        con.gotoxy(column, row);
    }
}

void terminal(Session &s) {
    char control[80];
    std::size_t n = 0;
    std::int64_t last = nowms();
    for (;;) {
        int c = getccb();
        if (c == -1) {
            if (sigpending()) return;
            std::int64_t idle = nowms() - last;
            if (idle >= s.seqtimeout_ms) return; // abandoned: nothing applied
            // Cleared before the ring is checked: a byte arriving after the check signals again
            // and ends the wait, while clearing later could erase that signal.
            serialwakeclear();
            if (ringcount() > 0) continue;
            s.con.consoleflush();
            waitfor(int(s.seqtimeout_ms - idle), -1, true);
            continue;
        }
        last = nowms();
        if (isfinal(c)) {
            control[n++] = char(c);
            break;
        }
        // The last index filled here is 77, which leaves 78 for the final letter and 79 for the
        // terminator.
        if (n < 78) control[n++] = char(c);
    }
    control[n] = '\0';
    applycontrol(s.con, control);
}
