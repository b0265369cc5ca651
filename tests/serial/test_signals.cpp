// The terminal's signal handler as the interrupted code sees it: the signal is recorded
// and wakes the self-pipe, and errno is what it was before, also when the handler's own
// write into a full pipe fails.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include "terminal/signals.h"

namespace {

TEST(Signals, TheHandlerKeepsErrno) {
    siginstall();
    sigclear();
    // The smallest pipe the system gives, filled by signals until the handler's write
    // fails with EAGAIN.
    int size = fcntl(sigfd(), F_SETPIPE_SZ, 4096);
    ASSERT_GT(size, 0);
    for (int i = 0; i < size; ++i)
        raise(SIGTERM);
    int queued = 0;
    ASSERT_EQ(ioctl(sigfd(), FIONREAD, &queued), 0);
    ASSERT_EQ(queued, size);
    for (int before : {0, EINTR, ENOENT}) {
        errno = before;
        raise(SIGHUP);
        EXPECT_EQ(errno, before);
    }
    EXPECT_EQ(sigpending(), SIGTERM); // the first signal is the one recorded
    sigclear();
    EXPECT_EQ(sigpending(), 0);
    sigrestore();
}

} // namespace
