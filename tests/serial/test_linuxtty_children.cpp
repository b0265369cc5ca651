// The Linux tty back end refusing a line because of another process: one that holds the
// line's lock is named by its process id, and a process without the rights to the device
// is told about the group.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "linuxttyfixture.h"

namespace {

TEST_F(LinuxTty, InUseNamesTheProcessThatHoldsTheLock) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        [[maybe_unused]] ssize_t w = write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    EXPECT_EQ(ok, 'y');
    EXPECT_EQ(port.SetSerial(1, 9600, 0, 8, 1), -1);
    EXPECT_EQ(port.failure().error, PortError::busy);
    EXPECT_EQ(port.failure().reason,
              "in use by another program (process " + std::to_string(holder) + ")");
    kill(holder, SIGKILL);
    int st;
    waitpid(holder, &st, 0);
    EXPECT_EQ(port.SetSerial(1, 9600, 0, 8, 1), 0); // the lock went with its holder
}

TEST_F(LinuxTty, NoPermissionGivesTheGroupHint) {
    // A child without the rights to the device: as root it becomes nobody (the pty slave
    // belongs to root, mode 620), otherwise it takes its own rights away.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        } else if (chmod(path.c_str(), 0) != 0) {
            _exit(3);
        }
        LinuxSerial p;
        p.setconfigfile(cfg);
        bool refused = p.SetSerial(1, 9600, 0, 8, 1) == -1;
        SerialFailure f = p.failure();
        bool hint = f.reason.rfind("no permission (", 0) == 0 &&
                    f.reason.find("group dialout") != std::string::npos;
        _exit(refused && f.error == PortError::permission && hint ? 0 : 1);
    }
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
}

} // namespace
