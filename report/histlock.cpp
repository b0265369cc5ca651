/*
 * fd_ is -1 while no lock file is open, so repeated calls do nothing.
 */
#include "report/histlock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

void HistLock::acquire() {
    if (fd_ >= 0) return;
    fd_ = ::open(histlockname, O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        // A signal can interrupt the wait; only then is it retried.
        if (errno != EINTR) break;
    }
}

void HistLock::release() {
    if (fd_ < 0) return;
    ::close(fd_); // closing the only descriptor drops the flock
    fd_ = -1;
}
