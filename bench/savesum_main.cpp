// bench-savesum: runs the terminal's summary extraction once, as the day rollover does,
// so that the rollover benchmark can time it on its own: bench-savesum DAYLOG SUMFILE.
#include "terminal/rollover.h"
#include <cstdio>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fputs("usage: bench-savesum DAYLOG SUMFILE\n", stderr);
        return 2;
    }
    savesum(argv[1], argv[2]);
    return 0;
}
