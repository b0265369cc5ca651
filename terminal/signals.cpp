/*
 * Turns four ending signals into a recorded number and a byte in a non-blocking pipe, so that
 * ordinary code can react. siginstall saves the earlier handlers for sigrestore; the pipe outlives
 * both and a later install reuses it. If the pipe cannot be made, the number is still recorded.
 */
#include "terminal/signals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t caught = 0;
int pipefd[2] = {-1, -1};
const int handled[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};
struct sigaction previous[4];
struct sigaction previouspipe;
bool installed = false;

extern "C" void onsignal(int sig) {
    // The interrupted code may be between a failing call and its look at errno.
    int saved = errno;
    if (caught == 0) caught = sig;
    if (pipefd[1] >= 0) {
        char b = 1;
        ssize_t r = ::write(pipefd[1], &b, 1); // full pipe: already woken
        (void)r;
    }
    errno = saved;
}

} // namespace

void siginstall() {
    // A second pass would save onsignal itself as the previous handler, and sigrestore could not
    // bring the original back.
    if (installed) return;
    if (pipefd[0] < 0 && ::pipe2(pipefd, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipefd[0] = pipefd[1] = -1;
    }
    struct sigaction sa {};
    sa.sa_handler = onsignal;
    sigemptyset(&sa.sa_mask);
    // Blocking all four during the handler keeps another of them from splitting its test and set
    // of caught.
    for (int s : handled)
        sigaddset(&sa.sa_mask, s);
    sa.sa_flags = 0; // no SA_RESTART: a blocked call returns with EINTR
    for (int i = 0; i < 4; ++i)
        sigaction(handled[i], &sa, &previous[i]);
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, &previouspipe);
    installed = true;
}

void sigrestore() {
    if (!installed) return;
    for (int i = 0; i < 4; ++i)
        sigaction(handled[i], &previous[i], nullptr);
    sigaction(SIGPIPE, &previouspipe, nullptr);
    installed = false;
}

int sigpending() {
    return caught;
}

int sigfd() {
    return pipefd[0];
}

void sigclear() {
    caught = 0;
    char b[64];
    if (pipefd[0] >= 0) {
        // The loop ends because the emptied pipe is non-blocking: read then returns -1.
        while (::read(pipefd[0], b, sizeof b) > 0) {
        }
    }
}
