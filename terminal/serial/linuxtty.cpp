#include "terminal/serial/linuxtty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "common/config.h"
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
std::string trimmed(const char *value) {
    std::string s = value ? value : "";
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

std::string LinuxSerial::devicepath(int Port) const {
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
    std::string path = trimmed(getconfigvalue(cfgfile_.c_str(), key));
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
    std::string path = devicepath(Port);
    if (path.empty()) return -1;
    struct termios tio {};
    if (!linuxlinesettings(tio, Speed, Parity, Bits, StopBit)) return -1;

    closeserial(); // a second set-up releases the device of the first
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct termios old {};
    if (!isatty(fd) || flock(fd, LOCK_EX | LOCK_NB) != 0 || tcgetattr(fd, &old) != 0) {
        close(fd);
        return -1;
    }
    tio = old;
    linuxlinesettings(tio, Speed, Parity, Bits, StopBit);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        tcsetattr(fd, TCSANOW, &old);
        close(fd);
        return -1;
    }
    // Exclusive mode keeps other programs (without CAP_SYS_ADMIN) from opening the tty
    // too; the flock above is what cooperating serial programs check.
    if (ioctl(fd, TIOCEXCL) != 0) {
        tcsetattr(fd, TCSANOW, &old);
        close(fd);
        return -1;
    }
    // Whatever waited in the queues from before this program opened the line (a pty
    // keeps what the other side wrote while nobody listened) is not part of the session.
    tcflush(fd, TCIOFLUSH);
    oldtio_ = old;
    saved_ = true;
    fd_ = fd;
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
    try {
        thread_ = std::thread(&LinuxSerial::reader, this);
    } catch (const std::system_error &) {
        // No reader means no reception: report it as a failed device, so that the
        // terminal ends through its normal shut-down.
        SError.store(2);
        signalwake();
    }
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

void LinuxSerial::i_disable() {
    // Only an atomic store and a write(): callable from a signal handler.
    stopping_.store(true);
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t r = write(stop_, &one, sizeof one);
}

void LinuxSerial::closeserial() {
    stopreader();
    if (fd_ < 0) return;
    if (saved_) tcsetattr(fd_, TCSANOW, &oldtio_);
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
