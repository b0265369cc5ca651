/*
 * Wraps poll in an instant check and a bounded wait; neither reads from the descriptors, so the
 * waiting bytes are left for the caller.
 */
#include "terminal/waiter.h"

#include <cerrno>
#include <poll.h>

#include "terminal/serial/serial.h"
#include "terminal/signals.h"

bool fdready(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, 0);
    } while (n < 0 && errno == EINTR);
    // A hangup or error counts as ready too, so the caller's read can meet it.
    return n > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL));
}

void waitfor(int timeout_ms, int keyfd, bool serial) {
    pollfd p[3];
    nfds_t n = 0;
    int sfd = sigfd();
    if (sfd >= 0) p[n++] = pollfd{sfd, POLLIN, 0};
    if (keyfd >= 0) p[n++] = pollfd{keyfd, POLLIN, 0};
    if (serial) {
        int wfd = serialwakefd();
        if (wfd >= 0) {
            p[n++] = pollfd{wfd, POLLIN, 0};
        } else if (timeout_ms < 0 || timeout_ms > 10) {
            // Shorter limits, such as 5 or 0, stay as they are.
            timeout_ms = 10;
        }
    }
    if (sigpending()) return;
    // EINTR (a signal) simply ends the wait; the caller looks at sigpending().
    ::poll(p, n, timeout_ms);
}
