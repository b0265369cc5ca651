/*
 * Repeats write until the buffer is used up, moving p and n on by what each call took; an empty
 * buffer succeeds without a call.
 */
#include "common/writeall.h"

#include <cerrno>
#include <unistd.h>

bool writeall(int fd, const char *p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}
