#include "terminal/screenctl.h"

#include <cstring>
#include <ctime>

#include "common/plovlib.h"
#include "terminal/console.h"
#include "terminal/poller.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"
#include "terminal/signals.h"

int seqtimeout_ms = 2000;

namespace {

bool isfinal(int c) {
    return c == 'J' || c == 'H' || c == 'K' || c == 'D' || c == 'C';
}

long long nowms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

void applycontrol(const char *control) {
    if (std::strcmp(control, "[H") == 0) {
        gotoxy(1, 1);
    } else if (std::strcmp(control, "[2J") == 0) {
        clrscr();
    } else if (const char *semi = std::strchr(control, ';')) {
        // The row is read from the second character on, the column just after the ';'.
        int row = control[0] ? strtoi32(control + 1) : 0;
        int column = strtoi32(semi + 1);
        gotoxy(column, row);
    }
}

void terminal() {
    char control[80];
    std::size_t n = 0;
    long long last = nowms();
    for (;;) {
        int c = getccb();
        if (c == -1) {
            if (sigpending()) return;
            long long idle = nowms() - last;
            if (idle >= seqtimeout_ms) return; // abandoned: nothing applied
            serialwakeclear();
            if (ringcount() > 0) continue;
            consoleflush();
            waitfor(int(seqtimeout_ms - idle), false, true);
            continue;
        }
        last = nowms();
        if (isfinal(c)) {
            control[n++] = char(c);
            break;
        }
        if (n < 78) control[n++] = char(c);
    }
    control[n] = '\0';
    applycontrol(control);
}
