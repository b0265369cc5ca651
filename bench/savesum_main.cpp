// bench-savesum: runs the terminal's summary extraction once, as the day rollover does,
// so that the rollover benchmark can time it on its own: bench-savesum DAYLOG SUMFILE.
#include <cstdio>

#include "terminal/console.h"
#include "terminal/rollover.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: bench-savesum DAYLOG SUMFILE\n", stderr);
        return 2;
    }
    Console con; // its messages are not shown
    savesum(con, argv[1], argv[2]);
    return 0;
}
