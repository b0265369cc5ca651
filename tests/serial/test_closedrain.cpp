// Closing the Linux tty back end lets what was sent go out before the old line settings
// come back.  A pty has no transmitter to wait for, so the test watches the calls at the
// system boundary: this program's own tcsetattr and tcdrain stand in front of the C
// library's and record each call on the device.
#include <dlfcn.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/serial/linuxtty.h"
#include "testutil/tempdir.h"

namespace {

struct Call {
    std::string what; // "write", "drain", "set-now", "set-drain", "set-flush"
    speed_t speed = 0;
};
std::vector<Call> calls;
std::string watched; // the pty slave's path, whatever descriptor stands for it

bool isdevice(int fd) {
    char name[128];
    return !watched.empty() && ttyname_r(fd, name, sizeof name) == 0 && watched == name;
}

} // namespace

extern "C" int tcsetattr(int fd, int action, const struct termios *tio) {
    using Fn = int (*)(int, int, const struct termios *);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "tcsetattr"));
    if (isdevice(fd))
        calls.push_back({action == TCSANOW     ? "set-now"
                         : action == TCSADRAIN ? "set-drain"
                                               : "set-flush",
                         cfgetospeed(tio)});
    return real(fd, action, tio);
}

extern "C" int tcdrain(int fd) {
    using Fn = int (*)(int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "tcdrain"));
    if (isdevice(fd)) calls.push_back({"drain"});
    return real(fd);
}

namespace {

TEST(CloseSerial, TheLogOffGoesOutBeforeTheOldSettingsComeBack) {
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    struct termios before {};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    cfsetospeed(&before, B1200);
    cfsetispeed(&before, B1200);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
    TempDir dir;
    LinuxSerial port;
    port.setconfigfile(dir.write("dravik.cfg", std::string("com1=") + name + "\n"));
    watched = name;

    ASSERT_EQ(port.SetSerial(1, 9600, 0, 8, 1), 0);
    port.initserial();
    for (char c : std::string("exit\r\n"))
        ASSERT_EQ(port.SerialOut(c), 0);
    calls.clear();
    port.closeserial();
    watched.clear();

    // The call that puts back 1200 bit/s waits for the output queue (TCSADRAIN), or a
    // tcdrain comes before it.
    bool restored = false, drained = false;
    for (const Call &c : calls) {
        if (c.what == "drain") drained = true;
        if (c.what.rfind("set-", 0) == 0 && c.speed == B1200) {
            restored = true;
            EXPECT_TRUE(drained || c.what == "set-drain" || c.what == "set-flush") << c.what;
        }
    }
    EXPECT_TRUE(restored);
    struct pollfd p = {master, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 30000), 1);
    char got[16] = {};
    EXPECT_EQ(read(master, got, sizeof got - 1), 6);
    EXPECT_EQ(std::string(got), "exit\r\n");
    close(slave);
    close(master);
}

} // namespace
