#include "terminal/plainrender.h"

#include <cstdio>

void PlainRenderer::put(unsigned char c, bool err) {
    if (err) {
        std::fflush(stdout); // keep the order of the two streams on a shared output
        std::fputc(c, stderr);
    } else {
        std::fputc(c, stdout);
    }
}

void PlainRenderer::flush(Screen &screen) {
    std::fflush(stdout);
    std::fflush(stderr);
    screen.dirty = false;
}
