#include "terminal/serial/linuxtty.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/config.h"
#include "terminal/serial/lastexit.h"
#include "terminal/serial/permission.h"
#include "terminal/serial/ring.h"

namespace {

// The speeds the platform can set, by bits per second.
speed_t speedcode(int Speed) {
    switch (Speed) {
    case 50:
        return B50;
    case 75:
        return B75;
    case 110:
        return B110;
    case 134:
        return B134;
    case 150:
        return B150;
    case 200:
        return B200;
    case 300:
        return B300;
    case 600:
        return B600;
    case 1200:
        return B1200;
    case 1800:
        return B1800;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return B0;
    }
}

// The value of a "comN=" setting with blanks and line-end characters taken off both ends.
std::string trimmed(const std::optional<std::string> &value) {
    std::string s = value.value_or("");
    const char *blank = " \t\r\n";
    std::size_t b = s.find_first_not_of(blank);
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(blank);
    return s.substr(b, e - b + 1);
}

void closefd(int &fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The lines open now, with the settings found at opening, for the restore on the ways
// out that skip closeserial (lastexit.h).  A slot is published by storing its fd after
// its settings; the restore takes the fd out, so each line is put back at most once.
struct OpenLine {
    std::atomic<int> fd{-1};
    struct termios tio {};
};
constexpr int openlinecap = 4;
OpenLine openlines[openlinecap];

void restoreopenlines() {
    for (OpenLine &l : openlines) {
        int fd = l.fd.exchange(-1);
        if (fd < 0) continue;
        tcsetattr(fd, TCSADRAIN, &l.tio); // what was sent goes out at the session's speed
        ioctl(fd, TIOCNXCL);
    }
}

int remember(int fd, const struct termios &tio) {
    onlastexit(restoreopenlines);
    for (int i = 0; i < openlinecap; ++i) {
        if (openlines[i].fd.load() != -1) continue;
        openlines[i].tio = tio;
        openlines[i].fd.store(fd);
        return i;
    }
    return -1;
}

void forget(int slot) {
    if (slot >= 0) openlines[slot].fd.store(-1);
}

// The process that holds a lock on the file with this device and inode, from the
// kernel's lock table (/proc/locks: "1: FLOCK ADVISORY WRITE <pid> <maj>:<min>:<inode>
// ..."; major and minor in hex); 0 when none is listed.
long lockholder(dev_t dev, ino_t ino) {
    std::ifstream locks("/proc/locks");
    std::string line;
    char want[64];
    std::snprintf(want, sizeof want, "%02x:%02x:%lu", major(dev), minor(dev),
                  static_cast<unsigned long>(ino));
    while (std::getline(locks, line)) {
        if (line.find("->") != std::string::npos) continue; // a waiter, not the holder
        std::istringstream in(line);
        std::string id, kind, mode, rw, pid, where;
        if (!(in >> id >> kind >> mode >> rw >> pid >> where)) continue;
        if (where == want) return std::strtol(pid.c_str(), nullptr, 10);
    }
    return 0;
}

SerialFailure inuse(const std::string &path) {
    struct stat st {};
    long pid = stat(path.c_str(), &st) == 0 ? lockholder(st.st_dev, st.st_ino) : 0;
    std::string reason = "in use by another program";
    if (pid > 0) reason += " (process " + std::to_string(pid) + ")";
    return {PortError::busy, reason};
}

// The failure that an errno of open() or of a later step stands for.
SerialFailure openfailure(int err, const std::string &path) {
    switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return {PortError::absent, "no such device"};
    case EACCES:
    case EPERM:
        return {PortError::permission, permissiontext(permissionfacts(path))};
    case EBUSY:
    case EWOULDBLOCK:
        return inuse(path);
    case ENOTTY:
        return {PortError::other, "not a serial device"};
    default:
        return {PortError::other, std::strerror(err)};
    }
}

} // namespace

LinuxSerial::LinuxSerial() {
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    stop_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

LinuxSerial::~LinuxSerial() {
    closeserial();
    closefd(wake_);
    closefd(stop_);
}

std::string LinuxSerial::portname(int Port) const {
    return devicepath(Port);
}

std::string LinuxSerial::devicepath(int Port) const {
    if (!device_.empty()) return device_;
    const char *key = nullptr, *fallback = nullptr;
    if (Port == 1) {
        key = "com1=";
        fallback = "/dev/ttyS0";
    } else if (Port == 2) {
        key = "com2=";
        fallback = "/dev/ttyS1";
    } else {
        return "";
    }
    std::string path = trimmed(getconfigline(cfgfile_.c_str(), key));
    return path.empty() ? fallback : path;
}

bool linuxlinesettings(struct termios &tio, int Speed, int Parity, int Bits, int StopBit) {
    speed_t code = speedcode(Speed);
    if (code == B0) return false;
    if (Bits < 5 || Bits > 8 || (StopBit != 1 && StopBit != 2) ||
        (Parity != 0 && Parity != 8 && Parity != 24))
        return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~tcflag_t(CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS);
    static const tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[Bits - 5] | CREAD | CLOCAL;
    if (StopBit == 2) tio.c_cflag |= CSTOPB;
    if (Parity & 8) tio.c_cflag |= PARENB;
    if (Parity == 8) tio.c_cflag |= PARODD;
    tio.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY | INPCK);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return cfsetispeed(&tio, code) == 0 && cfsetospeed(&tio, code) == 0;
}

int LinuxSerial::SetSerial(int Port, int Speed, int Parity, int Bits, int StopBit) {
    failure_ = {};
    std::string path = devicepath(Port);
    if (path.empty()) {
        failure_ = {PortError::unsupported, "no device for port " + std::to_string(Port)};
        return -1;
    }
    struct termios tio {};
    if (!linuxlinesettings(tio, Speed, Parity, Bits, StopBit)) {
        failure_ = {PortError::unsupported, "line settings " +
                                                linesettingtext(Speed, Parity, Bits, StopBit) +
                                                " not supported"};
        return -1;
    }

    closeserial(); // a second set-up releases the device of the first
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        failure_ = openfailure(errno, path);
        return -1;
    }
    auto fail = [&](int err) {
        failure_ = openfailure(err, path);
        close(fd);
        return -1;
    };
    if (!isatty(fd)) return fail(ENOTTY);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) return fail(errno);
    struct termios old {};
    if (tcgetattr(fd, &old) != 0) return fail(errno);
    tio = old;
    linuxlinesettings(tio, Speed, Parity, Bits, StopBit);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        int err = errno;
        tcsetattr(fd, TCSANOW, &old);
        return fail(err);
    }
    // Exclusive mode keeps other programs (without CAP_SYS_ADMIN) from opening the tty
    // too; the flock above is what cooperating serial programs check.
    if (ioctl(fd, TIOCEXCL) != 0) {
        int err = errno;
        tcsetattr(fd, TCSANOW, &old);
        return fail(err);
    }
    // Whatever waited in the queues from before this program opened the line (a pty
    // keeps what the other side wrote while nobody listened) is not part of the session.
    tcflush(fd, TCIOFLUSH);
    oldtio_ = old;
    saved_ = true;
    fd_ = fd;
    slot_ = remember(fd, old);
    return 0;
}

void LinuxSerial::initserial() {
    stopreader();
    ringreset();
    wakeclear();
    if (fd_ < 0) return;
    std::uint64_t n;
    while (read(stop_, &n, sizeof n) > 0) {
    }
    stopping_.store(false);
    // The reader starts with every signal blocked, so that the signals the loop handles
    // reach the loop's thread and wake its wait, never the reader's poll().
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &old);
    try {
        thread_ = std::thread(&LinuxSerial::reader, this);
    } catch (const std::system_error &) {
        // No reader means no reception: report it as a failed device, so that the
        // terminal ends through its normal shut-down.
        SError.store(2);
        signalwake();
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void LinuxSerial::signalwake() {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t r = write(wake_, &one, sizeof one);
}

void LinuxSerial::reader() {
    unsigned char buf[4096];
    struct pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
    for (;;) {
        if (stopping_.load()) return;
        int r = poll(fds, 2, -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            break; // treated as a device failure below
        }
        if (stopping_.load() || (fds[1].revents & POLLIN)) return;
        short ev = fds[0].revents;
        if (ev == 0) continue;
        // Read whatever is there before looking at a hang-up, so that nothing received
        // before it is lost.
        ssize_t got = read(fd_, buf, sizeof buf);
        if (got > 0) {
            for (ssize_t i = 0; i < got; ++i)
                ringput(buf[i]);
            signalwake();
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (ev & (POLLHUP | POLLERR | POLLNVAL)) break;
            continue;
        }
        break; // end of file (hung up) or a read error such as EIO
    }
    if (stopping_.load()) return;
    SError.store(2);
    signalwake();
}

void LinuxSerial::stopreader() {
    if (!thread_.joinable()) return;
    i_disable();
    thread_.join();
}

int LinuxSerial::SerialOut(unsigned char x) {
    if (fd_ < 0) return -1;
    for (int attempt = 0; attempt < 2; ++attempt) {
        ssize_t w = write(fd_, &x, 1);
        if (w == 1) return 0;
        if (w < 0 && errno != EAGAIN && errno != EINTR) return -1;
        if (attempt == 0) {
            // The output queue is full: wait once, at most 100 ms, for room.
            struct pollfd p = {fd_, POLLOUT, 0};
            if (poll(&p, 1, 100) <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return -1;
        }
    }
    return -1;
}

int LinuxSerial::SerialBreak() {
    if (fd_ < 0) return -1;
    // The kernel lets what was sent before go out first, then holds the line at space
    // for 0.25 s (duration 0; breakms).
    return tcsendbreak(fd_, 0) == 0 ? 0 : -1;
}

void LinuxSerial::i_disable() {
    // Only an atomic store and a write(): callable from a signal handler.
    stopping_.store(true);
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t r = write(stop_, &one, sizeof one);
}

void LinuxSerial::closeserial() {
    stopreader();
    if (fd_ < 0) return;
    forget(slot_);
    slot_ = -1;
    // TCSADRAIN: the last bytes sent (the log-off command) go out whole and at the
    // session's speed before the old settings come back.
    if (saved_) tcsetattr(fd_, TCSADRAIN, &oldtio_);
    saved_ = false;
    ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    closefd(fd_);
}

void LinuxSerial::wakeclear() {
    std::uint64_t n;
    while (read(wake_, &n, sizeof n) > 0) {
    }
}

LinuxSerial &linuxserialport() {
    static LinuxSerial *port = new LinuxSerial;
    return *port;
}

SerialBackend &linuxserial() {
    return linuxserialport();
}
