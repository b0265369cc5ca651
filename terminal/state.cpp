/*
 * Holds the shared state as plain globals; the reset empties lognamenew by its first byte alone.
 */
#include "terminal/state.h"

std::int16_t statflag;
std::int16_t quietmode;
std::int64_t time0;
std::int64_t time1;
std::int64_t time2;
char lognamenew[80];
bool done;
bool savelog;

void statereset() {
    statflag = quietmode = 0;
    time0 = time1 = time2 = 0;
    lognamenew[0] = '\0';
    done = savelog = false;
}
