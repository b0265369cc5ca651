#include "tools/devsim_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "common/writeall.h"

namespace {

struct Pty {
    int master = -1;
    int slave = -1; // our own slave descriptor (see the header)
    std::string path;
};

bool openpty(Pty &p, const DevSimOptions &opt) {
    p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0) return false;
    char name[128];
    if (ptsname_r(p.master, name, sizeof name) != 0) return false;
    p.path = name;
    p.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.slave < 0) return false;
    // For a terminal run as a service user: the group and mode asked for.
    if (opt.ptygroup >= 0 && fchown(p.slave, uid_t(-1), gid_t(opt.ptygroup)) != 0) return false;
    if (opt.ptymode >= 0 && fchmod(p.slave, mode_t(opt.ptymode)) != 0) return false;
    // Raw from the start: a terminal that puts back "the settings it found" leaves the
    // line raw, so the slave never echoes devsim's output back to it.
    struct termios tio {};
    if (tcgetattr(p.slave, &tio) != 0) return false;
    cfmakeraw(&tio);
    cfsetispeed(&tio, B9600);
    cfsetospeed(&tio, B9600);
    if (tcsetattr(p.slave, TCSANOW, &tio) != 0) return false;
    int fl = fcntl(p.master, F_GETFL);
    return fl >= 0 && fcntl(p.master, F_SETFL, fl | O_NONBLOCK) == 0;
}

// Puts a symbolic link to target at path; an existing symbolic link is replaced (the new
// link is made under a temporary name and renamed over it), anything else is refused.
bool makelink(const std::string &path, const std::string &target) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        std::fprintf(stderr, "devsim: %s exists and is not a symbolic link\n", path.c_str());
        return false;
    }
    std::string tmp = path + ".devsim-" + std::to_string(getpid());
    unlink(tmp.c_str());
    if (symlink(target.c_str(), tmp.c_str()) != 0 || rename(tmp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "devsim: cannot make link %s: %s\n", path.c_str(),
                     std::strerror(errno));
        unlink(tmp.c_str());
        return false;
    }
    return true;
}

// Removes the link if it still points at our slave.
void removelink(const std::string &path, const std::string &target) {
    char buf[256];
    ssize_t n = readlink(path.c_str(), buf, sizeof buf - 1);
    if (n < 0) return;
    buf[n] = '\0';
    if (target == buf) unlink(path.c_str());
}

// Before a hang-up: waits (at most about 5 s) until the terminal has read what was sent,
// so that the hang-up follows the answer as it would on a real line.
void drain(const Pty &p) {
    if (p.slave < 0) {
        poll(nullptr, 0, 300);
        return;
    }
    int quiet = 0;
    for (int i = 0; i < 500 && quiet < 5; ++i) {
        int n = 0;
        if (ioctl(p.slave, FIONREAD, &n) != 0) break;
        quiet = n == 0 ? quiet + 1 : 0;
        poll(nullptr, 0, 10);
    }
}

long long elapsedms(const struct timespec &since) {
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - since.tv_sec) * 1000LL + (now.tv_nsec - since.tv_nsec) / 1000000;
}

// Closes the pty (the terminal sees a hang-up).
void closepty(Pty &p) {
    if (p.slave >= 0) close(p.slave);
    if (p.master >= 0) close(p.master);
    p.slave = p.master = -1;
}

// Watches the slave for closes: when the terminal has gone (no process holds the lock
// that a terminal takes on its line), exclusive mode is cleared, so that a terminal
// that was killed does not keep the next one out.
struct CloseWatch {
    int fd = -1;
    void watch(const std::string &path) {
        if (fd < 0) fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0) inotify_add_watch(fd, path.c_str(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE);
    }
    void handle(const Pty &p) {
        char buf[4096];
        while (read(fd, buf, sizeof buf) > 0) {
        }
        if (p.slave < 0 || flock(p.slave, LOCK_EX | LOCK_NB) != 0) return;
        ioctl(p.slave, TIOCNXCL);
        flock(p.slave, LOCK_UN);
    }
    ~CloseWatch() {
        if (fd >= 0) close(fd);
    }
};

// Creates the pty, its link and announces its path; false (with a message) on failure.
bool bringup(Pty &pty, const DevSimOptions &opt, CloseWatch &closes) {
    if (!openpty(pty, opt)) {
        std::fprintf(stderr, "devsim: cannot create a pseudo-terminal%s: %s\n",
                     opt.ptygroup >= 0 || opt.ptymode >= 0 ? " with the group and mode asked for"
                                                           : "",
                     std::strerror(errno));
        return false;
    }
    if (!opt.link.empty() && !makelink(opt.link, pty.path)) return false;
    closes.watch(pty.path);
    std::printf("%s\n", pty.path.c_str());
    std::fflush(stdout);
    return true;
}

} // namespace

int devsimrun(const DevSimOptions &opt) {
    pid_t parent = getppid();
    std::signal(SIGPIPE, SIG_IGN);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    if (sigprocmask(SIG_BLOCK, &mask, nullptr) != 0) return 1;
    int sigfd = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
    if (sigfd < 0) return 1;
    if (opt.withparent) {
        // The parent's end arrives as SIGTERM on the signalfd; a parent that ended
        // before this was armed is caught by the check after it.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) return 0;
    }

    int transcript = -1;
    if (!opt.transcript.empty()) {
        transcript = open(opt.transcript.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (transcript < 0) {
            std::fprintf(stderr, "devsim: cannot write %s: %s\n", opt.transcript.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }
    Pty pty;
    CloseWatch closes;
    if (!bringup(pty, opt, closes)) return 1;

    DevSimDevice dev(opt);
    std::string out;  // bytes waiting to go to the terminal
    std::string slow; // a poll's answer still to be paced into out (--slow-answer)
    std::size_t slowtotal = 0, slowsent = 0;
    struct timespec slowstart {};
    struct timespec floodstart {}; // when the paced flood began
    bool flooding = false;
    long long floodsent = 0;
    bool connected = false;
    bool hangup = false;
    int status = 0;
    for (;;) {
        if (dev.floodpending() > 0 && opt.floodrate == 0 && out.size() < 4096)
            out += dev.floodtake(4096);
        // The hang-up follows everything due before it: the answer and a flood after it.
        if (out.empty() && slow.empty() && dev.floodpending() == 0 && dev.hangupdue()) {
            drain(pty);
            if (opt.returnafterms <= 0) {
                hangup = true;
                break;
            }
            // Gone for a while, as an unplugged adapter is, then back on a new pty.
            std::fprintf(stderr, "devsim: hanging up after poll %d, back in %ld ms\n", dev.polls(),
                         opt.returnafterms);
            if (!opt.link.empty()) removelink(opt.link, pty.path);
            closepty(pty);
            dev.hangupdone();
            connected = false;
            struct pollfd sfd = {sigfd, POLLIN, 0};
            if (poll(&sfd, 1, int(opt.returnafterms)) != 0) break; // ended while away
            if (!bringup(pty, opt, closes)) {
                status = 1;
                break;
            }
            continue;
        }
        struct pollfd fds[3] = {{pty.master, short(POLLIN | (out.empty() ? 0 : POLLOUT)), 0},
                                {sigfd, POLLIN, 0},
                                {closes.fd, POLLIN, 0}};
        const bool paced = dev.floodpending() > 0 && opt.floodrate > 0;
        if (paced) {
            // The paced flood goes out evenly: what is due since it began at floodrate
            // bytes a second, looked at every millisecond, so the terminal never gets
            // more than about a millisecond's worth at once.
            if (!flooding) {
                clock_gettime(CLOCK_MONOTONIC, &floodstart);
                flooding = true;
                floodsent = 0;
            }
            long long due = opt.floodrate * elapsedms(floodstart) / 1000 - floodsent;
            if (due > 0 && out.size() < 65536) {
                std::string chunk = dev.floodtake(long(due));
                floodsent += (long long)chunk.size();
                out += chunk;
            }
        }
        bool pacing = paced || !slow.empty();
        int r = poll(fds, 3, paced ? 1 : pacing ? 10 : -1);
        if (r < 0) {
            if (errno == EINTR) continue;
            status = 1;
            break;
        }
        if (fds[1].revents & POLLIN) break; // SIGTERM, SIGINT or SIGHUP: a clean end
        if (fds[2].revents & POLLIN) closes.handle(pty);
        if (r == 0 && pacing) {
            if (!slow.empty()) {
                // As much of the answer as is due by now: all of it after the time asked.
                double due =
                    double(slowtotal) * double(elapsedms(slowstart)) / double(opt.slowanswerms);
                std::size_t upto = due >= double(slowtotal) ? slowtotal : std::size_t(due);
                if (upto > slowsent) {
                    std::size_t n = std::min(slow.size(), upto - slowsent);
                    out.append(slow, 0, n);
                    slow.erase(0, n);
                    slowsent += n;
                }
            }
            continue;
        }
        short ev = fds[0].revents;
        if (ev & POLLIN) {
            char buf[4096];
            ssize_t n = read(pty.master, buf, sizeof buf);
            if (n > 0) {
                std::string in(buf, std::size_t(n));
                if (transcript >= 0) writeall(transcript, buf, std::size_t(n));
                int polls = dev.polls();
                std::string answer = dev.feed(in);
                if (opt.slowanswerms > 0 && dev.polls() != polls) {
                    // A poll while an answer is still going out waits behind it; the echo
                    // of other keys goes out at once, between the answer's bytes, as a
                    // device console's echo does.
                    if (slow.empty()) {
                        clock_gettime(CLOCK_MONOTONIC, &slowstart);
                        slowtotal = slowsent = 0;
                    }
                    slowtotal += answer.size();
                    slow += answer;
                } else {
                    out += answer;
                }
                if (!connected && opt.exitonhangup && pty.slave >= 0) {
                    // From now on a hang-up on the master means the terminal is gone.
                    close(pty.slave);
                    pty.slave = -1;
                }
                connected = true;
                continue;
            }
        }
        if ((ev & POLLOUT) && !out.empty()) {
            ssize_t w = write(pty.master, out.data(), out.size() < 4096 ? out.size() : 4096);
            if (w > 0) out.erase(0, std::size_t(w));
            continue;
        }
        if (ev & (POLLHUP | POLLERR)) {
            // No slave descriptor is open.  With --exit-on-hangup the terminal has gone;
            // otherwise wait a little for the next opener instead of spinning.
            if (opt.exitonhangup && connected) break;
            out.clear(); // nobody takes it any more
            slow.clear();
            poll(nullptr, 0, 50);
        }
    }
    if (hangup) std::fprintf(stderr, "devsim: hanging up after poll %d\n", dev.polls());
    if (!opt.link.empty() && pty.master >= 0) removelink(opt.link, pty.path);
    closepty(pty);
    if (transcript >= 0) close(transcript);
    close(sigfd);
    return status;
}
