// A station for the system fault tests: devsim plays the device on a pseudo-terminal
// (linked as "tty" in the rig's directory, every byte it receives in "transcript"), and
// the real dravik runs headless against it (--stat, its settings file in the rig's
// directory) as a service would run it, optionally under libfaketime.  A watcher thread
// notes the moment of every poll command that reaches the device, on the test's monotonic
// clock, so intervals and "answered long before the kill" are measured from outside the
// terminal.  The clock file moves the terminal's wall clock while it runs (a clock set by
// the operator, a suspend); FAKETIME_DONT_FAKE_MONOTONIC keeps its monotonic clock real.
// Every process is stopped by its process id at the end.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <vector>

#include "harden/fixtures.h"
#include "testutil/bin.h"
#include "testutil/process.h"
#include "testutil/tempdir.h"
#include "testutil/wait.h"

namespace faults {

using harden::contains;
using harden::count;
using harden::slurp;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline const char *faketimelib() {
    static const char *const paths[] = {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                                        "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1",
                                        "/usr/lib/faketime/libfaketimeMT.so.1"};
    for (const char *p : paths)
        if (access(p, R_OK) == 0) return p;
    return nullptr;
}

#define NEED_PROGRAMS()                                                                            \
    do {                                                                                           \
        if (!built("dravik") || !built("devsim"))                                                  \
            GTEST_SKIP() << "dravik or devsim is not built yet";                                   \
    } while (0)

#define NEED_FAKETIME()                                                                            \
    do {                                                                                           \
        if (faketimelib() == nullptr) GTEST_SKIP() << "libfaketime is not installed";              \
    } while (0)

// Seconds since 1970 of a UTC date and time.
inline std::int64_t utc(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    return std::int64_t(timegm(&tm));
}

// The environment that starts the terminal's wall clock at a date and time ("2026-10-25
// 01:59:56", read in the terminal's zone) when it starts, with its monotonic clock real.
inline std::vector<std::string> startingat(const std::string &when) {
    return {std::string("LD_PRELOAD=") + faketimelib(), "FAKETIME=@" + when,
            "FAKETIME_DONT_RESET=1", "FAKETIME_DONT_FAKE_MONOTONIC=1"};
}

// A wall clock the test moves while the terminal runs: libfaketime reads the offset from
// the file at every reading.  The monotonic clock stays real.
class FakeClock {
  public:
    explicit FakeClock(std::string file) : file_(std::move(file)) {}
    // From now on the terminal's clock reads target (whole seconds; the fraction follows
    // the real clock).
    void set(std::int64_t target) { write(target - std::int64_t(std::time(nullptr))); }
    void shift(std::int64_t seconds) { write(offset_ + seconds); }
    std::vector<std::string> env() const {
        return {std::string("LD_PRELOAD=") + faketimelib(), "FAKETIME_TIMESTAMP_FILE=" + file_,
                "FAKETIME_NO_CACHE=1", "FAKETIME_DONT_RESET=1", "FAKETIME_DONT_FAKE_MONOTONIC=1"};
    }

  private:
    void write(std::int64_t offset) {
        offset_ = offset;
        std::string tmp = file_ + ".new";
        std::ofstream(tmp) << (offset >= 0 ? "+" : "") << offset << "s\n";
        std::filesystem::rename(tmp, file_);
    }
    std::string file_;
    std::int64_t offset_ = 0;
};

// Notes when each poll command appears in devsim's transcript.
class PollWatch {
  public:
    explicit PollWatch(std::string transcript) : file_(std::move(transcript)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                std::size_t n = harden::count(slurp(file_), "sh dev ");
                auto now = Clock::now();
                {
                    std::lock_guard<std::mutex> g(m_);
                    while (times_.size() < n)
                        times_.push_back(now);
                }
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    ~PollWatch() {
        stop_ = true;
        thread_.join();
    }
    PollWatch(const PollWatch &) = delete;
    PollWatch &operator=(const PollWatch &) = delete;

    std::size_t count() {
        std::lock_guard<std::mutex> g(m_);
        return times_.size();
    }
    std::vector<Clock::time_point> times() {
        std::lock_guard<std::mutex> g(m_);
        return times_;
    }
    bool waitcount(std::size_t n, std::chrono::seconds limit = 120s) {
        return waitfor([&] { return count() >= n; }, limit);
    }

  private:
    std::string file_;
    std::mutex m_;
    std::vector<Clock::time_point> times_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Rig {
    TempDir dir;
    std::string logs; // logpath, with its separator
    FakeClock clock{dir.file("clock")};
    std::unique_ptr<Process> device, term;
    std::unique_ptr<PollWatch> polls;

    explicit Rig(const std::string &logdir = "") {
        logs = logdir.empty() ? dir.path() + "/" : logdir + "/";
    }
    ~Rig() {
        term.reset();
        if (device && device->running()) {
            device->signal(SIGTERM);
            device->wait(10s);
        }
    }
    std::string file(const std::string &name) const { return logs + name; }
    std::string log() const { return slurp(file("varlout.dat")); }
    std::string sum() const { return slurp(file("sumout.dat")); }

    void config(int qtime) {
        std::ofstream(dir.file("dravik.cfg"), std::ios::binary)
            << "port=1\r\nlogname=varlout.dat\r\nsumname=sumout.dat\r\nlogpath=" << logs
            << "\r\ndevname=wan/WAN01\r\nqtime=" << qtime << "\r\ncom1=" << dir.file("tty")
            << "\r\n";
    }
    // Starts the device (counters +1000 and +2000 per poll unless flags say otherwise);
    // true once its pseudo-terminal is there.
    bool startdevice(std::vector<std::string> flags = {"--step", "1000,2000"}) {
        std::vector<std::string> argv = {bin("devsim"),   "--with-parent", "--link",
                                         dir.file("tty"), "--transcript",  dir.file("transcript")};
        argv.insert(argv.end(), flags.begin(), flags.end());
        device = std::make_unique<Process>(Command(argv).in(dir.path()).cleanenv().nokeys());
        bool up = waitfor([&] { return std::filesystem::exists(dir.file("tty")); }, 60s);
        polls = std::make_unique<PollWatch>(dir.file("transcript"));
        return up;
    }
    // Starts dravik headless in statistics mode, with env added to a clean environment;
    // with keys its standard input is a pipe for term->send(), else /dev/null.
    void startterminal(const std::vector<std::string> &env = {}, bool keys = false) {
        std::vector<std::string> e = {"TZ=UTC", "TERM=dumb"};
        e.insert(e.end(), env.begin(), env.end());
        Command c({bin("dravik"), "--stat", "--config", dir.file("dravik.cfg")});
        c.in(dir.path()).with(e).cleanenv();
        if (!keys) c.nokeys();
        term = std::make_unique<Process>(c);
    }
    // The exclusive mode of the device's line (TIOCEXCL): 1 set, 0 clear, -1 unknown.
    // Root opens an exclusive line all the same; anybody else is refused with EBUSY.
    int exclusive() const {
        int fd = open(dir.file("tty").c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno == EBUSY ? 1 : -1;
        int on = -1;
        if (ioctl(fd, TIOCGEXCL, &on) != 0) on = -1;
        close(fd);
        return on;
    }
    std::string console() { return term ? term->out() + term->err() : ""; }
    // The console's last lines, for a failure message.
    std::string tail() {
        std::string c = console();
        return c.size() > 1500 ? "..." + c.substr(c.size() - 1500) : c;
    }
    bool said(const std::string &text, std::chrono::seconds limit = 60s) {
        return waitfor([&] { return contains(console(), text); }, limit);
    }
    // The line of the console that holds all of parts, or "".
    std::string line(const std::vector<std::string> &parts) {
        for (const std::string &l : harden::lines(console())) {
            bool all = true;
            for (const std::string &p : parts)
                all = all && contains(l, p);
            if (all) return l;
        }
        return "";
    }
};

} // namespace faults
