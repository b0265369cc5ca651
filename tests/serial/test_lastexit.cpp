// The restore on the ways out that skip the normal shut-down: a program that has the
// serial line open and ends through std::terminate, abort(), a fault signal or exit()
// leaves the line with the settings it found and without exclusive mode; the registered
// restore functions run once each, the last registered first, and the program still
// ends the way it would have.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <thread>

#include "terminal/serial/lastexit.h"
#include "terminal/serial/linuxtty.h"
#include "testutil/tempdir.h"
#include "testutil/waysout.h"

namespace {

// A pty at 1200 bit/s that the program under test opens at 9600 bit/s.
class LastExit : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[128];
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        struct termios t {};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        t.c_lflag |= ICANON | ECHO;
        cfsetospeed(&t, B1200);
        cfsetispeed(&t, B1200);
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        cfg = dir.write("dravik.cfg", std::string("com1=") + name + "\n");
    }
    void TearDown() override {
        close(slave);
        close(master);
    }
    // Opens the line and leaves it open (the object is never destroyed).
    void openline() {
        LinuxSerial *port = new LinuxSerial;
        port->setconfigfile(cfg);
        if (port->SetSerial(1, 9600, 0, 8, 1) != 0) std::_Exit(50);
        port->initserial();
    }
    void expectputback(const char *way) {
        struct termios after {};
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(cfgetospeed(&after), B1200) << way;
        EXPECT_EQ(after.c_lflag, before.c_lflag) << way;
        EXPECT_EQ(after.c_cflag, before.c_cflag) << way;
        int excl = -1;
        ASSERT_EQ(ioctl(slave, TIOCGEXCL, &excl), 0);
        EXPECT_EQ(excl, 0) << way;
    }

    TempDir dir;
    std::string cfg;
    int master = -1, slave = -1;
    struct termios before {};
};

TEST_F(LastExit, EveryWayOutPutsTheLineBack) {
    for (const WayOut &w : waysout) {
        EXPECT_EXIT(
            {
                openline();
                w.end();
            },
            w.status, "")
            << w.name;
        expectputback(w.name);
    }
}

TEST_F(LastExit, WithoutTheRestoreTheLineStaysChanged) {
    // The fixture's check sees the difference: a program killed outright (nothing can
    // run then) leaves 9600 bit/s and exclusive mode behind.
    EXPECT_EXIT(
        {
            openline();
            raise(SIGKILL);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    struct termios after {};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(cfgetospeed(&after), B9600);
    int excl = -1;
    ASSERT_EQ(ioctl(slave, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1);
}

int tracefd = -1;
void first() {
    [[maybe_unused]] ssize_t w = write(tracefd, "1", 1);
}
void second() {
    [[maybe_unused]] ssize_t w = write(tracefd, "2", 1);
}

TEST(LastExitOrder, EachRestoreRunsOnceTheLastRegisteredFirst) {
    TempDir dir;
    std::string trace = dir.file("trace");
    EXPECT_EXIT(
        {
            tracefd = open(trace.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            onlastexit(first);
            onlastexit(second);
            onlastexit(first); // registered already
            std::terminate();  // terminate, then abort: two hooks on one way out
        },
        failedend, "");
    EXPECT_EQ(TempDir::read(trace), "21");
}

} // namespace
