// The Linux tty back end against real pseudo-terminals: line settings, bytes both ways,
// the wake-up descriptor, refusals and their reasons (not a tty, held by another program,
// absent, bad arguments), hang-up, the bounded send, the reader's signal
// mask and what closing puts back.
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "linuxttyfixture.h"
#include "terminal/serial/linuxtty.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"
#include "testutil/tempdir.h"
#include "testutil/wait.h"

namespace {

// How many descriptors of this process stand for the file at path.
int openfds(const std::string &path) {
    char want[4096];
    if (!realpath(path.c_str(), want)) return 0;
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    if (!d) return -1;
    while (struct dirent *e = readdir(d)) {
        std::string link = std::string("/proc/self/fd/") + e->d_name;
        char target[4096];
        ssize_t len = readlink(link.c_str(), target, sizeof target - 1);
        if (len <= 0) continue;
        target[len] = '\0';
        if (want == std::string(target)) ++n;
    }
    closedir(d);
    return n;
}

// The signals blocked in one thread of this process, from its status file.
unsigned long long blockedsignals(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("SigBlk:", 0) == 0) return std::stoull(line.substr(7), nullptr, 16);
    return 0;
}

// Whether a thread of this process is waiting in poll() now.
bool inpoll(pid_t tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/syscall");
    long nr = -1;
    in >> nr;
#ifdef SYS_poll
    if (nr == SYS_poll) return true;
#endif
    return nr == SYS_ppoll;
}

TEST_F(LinuxTty, DevicePathsFromTheSettingsFile) {
    EXPECT_EQ(port.devicepath(1), path);
    EXPECT_EQ(port.devicepath(2), "/nonexistent/tty"); // blanks and CR taken off
    EXPECT_EQ(port.devicepath(3), "");
    EXPECT_EQ(port.devicepath(0), "");
    LinuxSerial plain;
    plain.setconfigfile(dir.file("missing.cfg"));
    EXPECT_EQ(plain.devicepath(1), "/dev/ttyS0");
    EXPECT_EQ(plain.devicepath(2), "/dev/ttyS1");
    plain.setconfigfile(dir.write("empty.cfg", "com1=\ncom2=   \n"));
    EXPECT_EQ(plain.devicepath(1), "/dev/ttyS0");
    EXPECT_EQ(plain.devicepath(2), "/dev/ttyS1");
}

TEST(LinuxLineSettings, SpeedAndFormatBits) {
    struct Case {
        int speed, parity, bits, stop;
        speed_t code;
        tcflag_t size;
        bool parenb, parodd, cstopb;
    };
    const Case cases[] = {
        {9600, 0, 8, 1, B9600, CS8, false, false, false},
        {19200, 24, 7, 2, B19200, CS7, true, false, true},
        {300, 8, 5, 1, B300, CS5, true, true, false},
        {115200, 0, 6, 2, B115200, CS6, false, false, true},
    };
    for (const Case &c : cases) {
        struct termios t {};
        t.c_cflag = PARENB | PARODD | CSTOPB | CS8 | CRTSCTS;
        t.c_lflag = ICANON | ECHO | ISIG;
        t.c_iflag = ICRNL | IXON;
        ASSERT_TRUE(linuxlinesettings(t, c.speed, c.parity, c.bits, c.stop)) << c.speed;
        EXPECT_EQ(cfgetospeed(&t), c.code);
        EXPECT_EQ(cfgetispeed(&t), c.code);
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parenb);
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.parodd);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.cstopb);
        EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL | CRTSCTS), tcflag_t(CREAD | CLOCAL));
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_iflag & (ICRNL | IXON), 0u);
    }
}

TEST_F(LinuxTty, SetsRawMode9600EightNoneOne) {
    // A pty keeps only what applies to it (it forces 8 bits, no parity), so the other
    // formats are checked on the settings alone above.
    ASSERT_EQ(port.SetSerial(1, 9600, 0, 8, 1), 0);
    struct termios t {};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    EXPECT_EQ(cfgetispeed(&t), B9600);
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | CSTOPB), tcflag_t(CS8));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(LinuxTty, RefusesBadArgumentsWithoutOpening) {
    struct Case {
        int port, speed, parity, bits, stop;
    };
    const Case cases[] = {{3, 9600, 0, 8, 1},  {0, 9600, 0, 8, 1},  {-1, 9600, 0, 8, 1},
                          {1, 0, 0, 8, 1},     {1, 12345, 0, 8, 1}, {1, -9600, 0, 8, 1},
                          {1, 9600, 16, 8, 1}, {1, 9600, 0, 4, 1},  {1, 9600, 0, 9, 1},
                          {1, 9600, 0, 8, 3}};
    int before = openfds(path);
    for (const Case &c : cases) {
        EXPECT_EQ(port.SetSerial(c.port, c.speed, c.parity, c.bits, c.stop), -1)
            << c.port << " " << c.speed << " " << c.parity << " " << c.bits << " " << c.stop;
        EXPECT_EQ(openfds(path), before);
        EXPECT_EQ(port.failure().error, PortError::unsupported);
    }
    port.SetSerial(3, 9600, 0, 8, 1);
    EXPECT_EQ(port.failure().reason, "no device for port 3");
    port.SetSerial(1, 12345, 24, 7, 2);
    EXPECT_EQ(port.failure().reason, "line settings 12345 7E2 not supported");
    // The device is still free for a proper set-up.
    EXPECT_EQ(port.SetSerial(1, 9600, 0, 8, 1), 0);
}

TEST_F(LinuxTty, RefusesWhatIsNotAUsableTtyAndSaysWhy) {
    struct Case {
        std::string path;
        PortError error;
        std::string reason;
    };
    const Case cases[] = {
        {dir.write("plain.txt", "not a tty"), PortError::other, "not a serial device"},
        {"/dev/null", PortError::other, "not a serial device"},
        {dir.file("absent"), PortError::absent, "no such device"},
        {dir.file("absent/tty"), PortError::absent, "no such device"},
        {dir.path(), PortError::other, "Is a directory"},
    };
    for (const Case &c : cases) {
        usepath(c.path);
        int before = openfds(c.path);
        EXPECT_EQ(port.SetSerial(1, 9600, 0, 8, 1), -1) << c.path;
        EXPECT_EQ(openfds(c.path), before) << c.path;
        EXPECT_EQ(port.failure().error, c.error) << c.path;
        EXPECT_EQ(port.failure().reason, c.reason) << c.path;
    }
    usepath(path);
    EXPECT_EQ(port.SetSerial(1, 9600, 0, 8, 1), 0);
    EXPECT_EQ(port.failure().error, PortError::none);
    EXPECT_EQ(port.portname(1), path);
}

TEST_F(LinuxTty, SecondOpenerIsRefusedUntilTheFirstCloses) {
    ASSERT_EQ(port.SetSerial(1, 9600, 0, 8, 1), 0);
    EXPECT_EQ(other.SetSerial(1, 9600, 0, 8, 1), -1);
    EXPECT_EQ(other.failure().error, PortError::busy);
    EXPECT_EQ(other.failure().reason,
              "in use by another program (process " + std::to_string(getpid()) + ")");
    port.closeserial();
    EXPECT_EQ(other.SetSerial(1, 9600, 0, 8, 1), 0);
}

TEST_F(LinuxTty, BytesBothWaysAndTheWakeUp) {
    serialbackend(&port);
    ASSERT_EQ(SetSerial(1, 9600, 0, 8, 1), 0);
    initserial();
    int wake = serialwakefd();
    ASSERT_GE(wake, 0);
    for (char c : std::string("sh dev wan/WAN01\r\n"))
        EXPECT_EQ(SerialOut(c), 0);
    EXPECT_EQ(readmaster(18), "sh dev wan/WAN01\r\n");

    ASSERT_EQ(write(master, "ok\r\n\xFF\x9B", 6), 6);
    struct pollfd p = {wake, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 30000), 1); // woken without spinning
    ASSERT_TRUE(waitfor([] { return ringreceived() == 6; }));
    serialwakeclear();
    EXPECT_EQ(poll(&p, 1, 0), 0);
    EXPECT_EQ(getccb(), 'o');
    EXPECT_EQ(getccb(), 'k');
    EXPECT_EQ(getccb(), 13);
    EXPECT_EQ(getccb(), 10);
    EXPECT_EQ(getccb(), -1); // 0xFF
    EXPECT_EQ(getccb(), -101);
    EXPECT_EQ(getccb(), -1);
    closeserial();
    serialbackend(nullptr);
}

TEST_F(LinuxTty, InputFromBeforeTheOpeningIsDiscarded) {
    struct termios t {};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    cfmakeraw(&t); // so that FIONREAD counts the bytes before any line end
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    ASSERT_EQ(write(master, "stale", 5), 5);
    ASSERT_TRUE(waitfor([&] {
        int n = 0;
        return ioctl(slave, FIONREAD, &n) == 0 && n == 5;
    }));
    serialbackend(&port);
    ASSERT_EQ(SetSerial(1, 9600, 0, 8, 1), 0);
    initserial();
    ASSERT_EQ(write(master, "new", 3), 3);
    ASSERT_TRUE(waitfor([] { return ringreceived() >= 3; }));
    EXPECT_EQ(takering(), "new");
    closeserial();
    serialbackend(nullptr);
}

TEST_F(LinuxTty, HangUpSetsSErrorTwoAndKeepsWhatCameBefore) {
    serialbackend(&port);
    ASSERT_EQ(SetSerial(1, 9600, 0, 8, 1), 0);
    initserial();
    ASSERT_EQ(write(master, "answer\r\n[Save] bcc> ", 20), 20);
    ASSERT_TRUE(waitfor([] { return ringreceived() == 20; }));
    close(master); // the other side of the line is gone
    master = -1;
    ASSERT_TRUE(waitfor([] { return SError.load() != 0; }));
    EXPECT_EQ(SError.load(), 2);
    EXPECT_EQ(takering(), "answer\r\n[Save] bcc> ");
    EXPECT_EQ(SerialOut('x'), -1);
    closeserial();
    serialbackend(nullptr);
}

TEST_F(LinuxTty, SerialOutGivesUpWhenNothingIsTaken) {
    ASSERT_EQ(port.SetSerial(1, 9600, 0, 8, 1), 0);
    port.initserial();
    // Nobody reads the master: the output queue fills and a byte cannot be sent.
    long sent = 0;
    int r = 0;
    while (sent < 10000000 && (r = port.SerialOut('z')) == 0)
        ++sent;
    EXPECT_EQ(r, -1);
    EXPECT_GT(sent, 0);
    // Once the other side reads, sending works again.
    readmaster(4096);
    EXPECT_TRUE(waitfor([&] { return port.SerialOut('z') == 0; }));
}

TEST_F(LinuxTty, CloseSerialPutsBackTheSettingsAndTheLock) {
    struct termios before {};
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    before.c_lflag |= ICANON | ECHO;
    before.c_iflag |= ICRNL;
    cfsetospeed(&before, B1200);
    cfsetispeed(&before, B1200);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);

    ASSERT_EQ(port.SetSerial(1, 9600, 0, 8, 1), 0);
    port.initserial();
    port.closeserial();
    port.closeserial(); // a second close does nothing
    struct termios after {};
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), B1200);
    EXPECT_EQ(openfds(path), 1); // only the fixture's own slave descriptor
    int excl = -1;
    ASSERT_EQ(ioctl(slave, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 0);
    EXPECT_EQ(other.SetSerial(1, 9600, 0, 8, 1), 0); // lock released
}

TEST_F(LinuxTty, TheReaderBlocksTheSignalsTheLoopHandles) {
    // Only the test's own thread exists before the reader starts.
    auto threads = [] {
        std::vector<pid_t> ids;
        DIR *d = opendir("/proc/self/task");
        while (struct dirent *e = d ? readdir(d) : nullptr)
            if (e->d_name[0] != '.') ids.push_back(std::stoi(e->d_name));
        if (d) closedir(d);
        return ids;
    };
    std::vector<pid_t> before = threads();
    unsigned long long mine = blockedsignals(gettid());
    ASSERT_EQ(port.SetSerial(1, 9600, 0, 8, 1), 0);
    port.initserial();
    pid_t reader = 0;
    for (pid_t t : threads())
        if (std::find(before.begin(), before.end(), t) == before.end()) reader = t;
    ASSERT_NE(reader, 0);
    // A new thread starts with every signal blocked until the thread library has put in
    // the mask it inherits; look once the reader waits in poll().
    ASSERT_TRUE(waitfor([&] { return inpoll(reader); }));
    unsigned long long blocked = blockedsignals(reader);
    for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT})
        EXPECT_TRUE(blocked & (1ULL << (sig - 1))) << sig;
    EXPECT_EQ(blockedsignals(gettid()), mine); // the caller's mask is as it was
    port.closeserial();
}

TEST_F(LinuxTty, IDisableStopsReception) {
    serialbackend(&port);
    ASSERT_EQ(SetSerial(1, 9600, 0, 8, 1), 0);
    initserial();
    ASSERT_EQ(write(master, "a", 1), 1);
    ASSERT_TRUE(waitfor([] { return ringreceived() == 1; }));
    i_disable();
    closeserial(); // joins the stopped reader
    EXPECT_EQ(getccb(), 'a');
    EXPECT_EQ(SError.load(), 0); // a stop is not a hang-up
    serialbackend(nullptr);
}

} // namespace
