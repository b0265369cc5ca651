// Test helper: the terminal station of the whole-program tests, devsim playing the device
// on a pseudo-terminal and the real dravik talking to it, both children of the test
// through Process and stopped by their process ids at the end.
//
// Devsim is the device: started in a directory, it announces its slave on standard
// output, links it as "tty" there (unless the flags name another --link) and writes every
// byte it receives into "transcript" there; it ends with the test (--with-parent).
// Dravik is the terminal, a Process with the console helpers (type, said, line, ...);
// Dravik(dir, env) starts it as an operator does, in dir with its keys on a pipe and its
// console in dir/dravik.out and dir/dravik.err.
//
// Station puts both in one temporary directory: config() writes its "dravik.cfg" (port 1
// is the device's link, the logs in logs), startdevice() starts devsim, startterminal()
// dravik headless (--stat, as a service runs it) and startoperator() dravik as an
// operator starts it, both with a clean environment (TZ=UTC, TERM=dumb and what the test
// adds).  watch notes when each poll command reaches the device, on the test's monotonic
// clock, so intervals are measured from outside the terminal; clock is a wall clock the
// test can move under libfaketime (clock.env() for startterminal).
#pragma once
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "testutil/bin.h"
#include "testutil/faketime.h"
#include "testutil/process.h"
#include "testutil/tempdir.h"
#include "testutil/text.h"
#include "testutil/wait.h"

#define NEED_STATION()                                                                             \
    do {                                                                                           \
        if (!built("dravik") || !built("devsim"))                                                  \
            GTEST_SKIP() << "dravik or devsim is not built yet";                                   \
    } while (0)

// devsim on a pseudo-terminal, started in dir.
class Devsim : public Process {
  public:
    explicit Devsim(const TempDir &dir, const std::vector<std::string> &flags = {},
                    const std::vector<std::string> &env = {})
        : Process(command(dir, flags, env)), transcript_(dir.file("transcript")) {
        waitfor([&] { return contains(out(), "\n") || !running(); }, std::chrono::seconds(60));
        std::string o = out();
        if (contains(o, "\n")) slave_ = o.substr(0, o.find('\n'));
    }
    ~Devsim() { stop(); }
    // The slave it announced ("" when it did not come up).
    const std::string &slave() const { return slave_; }
    // Every byte the device received so far.
    std::string received() const { return slurp(transcript_); }
    // The poll commands among them.
    std::size_t polls() const { return count(received(), "sh dev wan/WAN01\r"); }
    // SIGTERM and the end.
    void stop() {
        if (running()) {
            signal(SIGTERM);
            wait(std::chrono::seconds(30));
        }
    }

  private:
    static Command command(const TempDir &dir, const std::vector<std::string> &flags,
                           const std::vector<std::string> &env) {
        std::vector<std::string> argv{bin("devsim"), "--with-parent", "--transcript",
                                      dir.file("transcript")};
        bool linked = false;
        for (const std::string &f : flags)
            linked = linked || f == "--link";
        if (!linked) argv.insert(argv.end(), {"--link", dir.file("tty")});
        argv.insert(argv.end(), flags.begin(), flags.end());
        return Command(argv).in(dir.path()).with(env).nokeys();
    }
    std::string transcript_, slave_;
};

// dravik with the console helpers.  Its console is what it wrote on standard output and
// standard error, collected or in the files the command names.
class Dravik : public Process {
  public:
    explicit Dravik(const Command &c) : Process(c), outfile_(c.outfile), errfile_(c.errfile) {}
    // As an operator starts it: in dir, keys on a pipe, the test's environment and env.
    explicit Dravik(const TempDir &dir, const std::vector<std::string> &env = {})
        : Dravik(Command({bin("dravik")})
                     .in(dir.path())
                     .with(env)
                     .tofiles(dir.file("dravik.out"), dir.file("dravik.err"))) {}

    std::string out() { return outfile_.empty() ? Process::out() : slurp(outfile_); }
    std::string err() { return errfile_.empty() ? Process::err() : slurp(errfile_); }
    std::string console() { return out() + err(); }
    // The console's last lines, for a failure message.
    std::string tail() {
        std::string c = console();
        return c.size() > 1500 ? "..." + c.substr(c.size() - 1500) : c;
    }
    void type(const std::string &keys) { send(keys); }
    // No more keys.
    void endkeys() { closeinput(); }
    // Whether standard output holds text now.
    bool saidout(const std::string &text) { return contains(out(), text); }
    // Waits for text on the console.
    bool said(const std::string &text, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return waitfor([&] { return contains(console(), text); }, limit);
    }
    // The line of the console that holds all of parts, or "".
    std::string line(const std::vector<std::string> &parts) {
        for (const std::string &l : lines(console())) {
            bool all = true;
            for (const std::string &p : parts)
                all = all && contains(l, p);
            if (all) return l;
        }
        return "";
    }

  private:
    std::string outfile_, errfile_;
};

// Notes when each poll command appears in devsim's transcript.
class PollWatch {
  public:
    using Clock = std::chrono::steady_clock;
    explicit PollWatch(std::string transcript) : file_(std::move(transcript)) {
        thread_ = std::thread([this] {
            while (!stop_) {
                std::size_t n = ::count(slurp(file_), "sh dev ");
                auto now = Clock::now();
                {
                    std::lock_guard<std::mutex> g(m_);
                    while (times_.size() < n)
                        times_.push_back(now);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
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
    bool waitcount(std::size_t n, std::chrono::seconds limit = std::chrono::seconds(120)) {
        return waitfor([&] { return count() >= n; }, limit);
    }

  private:
    std::string file_;
    std::mutex m_;
    std::vector<Clock::time_point> times_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Station {
    TempDir dir;
    std::string logs; // logpath, with its separator
    FakeClock clock{dir.file("clock")};
    std::unique_ptr<Devsim> device;
    std::unique_ptr<Dravik> term;
    std::unique_ptr<PollWatch> watch;

    explicit Station(const std::string &logdir = "") {
        logs = logdir.empty() ? dir.path() + "/" : logdir + "/";
    }
    ~Station() {
        watch.reset();
        term.reset();
        device.reset();
    }
    Station(const Station &) = delete;
    Station &operator=(const Station &) = delete;

    std::string tty() const { return dir.file("tty"); }
    std::string file(const std::string &name) const { return logs + name; }
    std::string log() const { return slurp(file("varlout.dat")); }
    std::string sum() const { return slurp(file("sumout.dat")); }
    std::string transcript() const { return slurp(dir.file("transcript")); }
    std::size_t polls() const { return count(transcript(), "sh dev wan/WAN01\r"); }

    void config(int qtime, const std::string &extra = "") {
        std::ofstream(dir.file("dravik.cfg"), std::ios::binary)
            << "port=1\r\nlogname=varlout.dat\r\nsumname=sumout.dat\r\nlogpath=" << logs
            << "\r\ndevname=wan/WAN01\r\nqtime=" << qtime << "\r\ncom1=" << tty() << "\r\n"
            << extra;
    }
    // Starts the device (counters +1000 and +2000 per poll unless flags say otherwise);
    // true once its pseudo-terminal is there.
    bool startdevice(const std::vector<std::string> &flags = {"--step", "1000,2000"}) {
        device = std::make_unique<Devsim>(dir, flags, std::vector<std::string>{"TZ=UTC"});
        bool up = waitfor([&] { return std::filesystem::exists(tty()); }, std::chrono::seconds(60));
        watch = std::make_unique<PollWatch>(dir.file("transcript"));
        return up;
    }
    // Starts dravik headless in statistics mode (--stat, its settings file named); with
    // keys its standard input is a pipe for term->send(), else /dev/null.
    void startterminal(const std::vector<std::string> &env = {}, bool keys = false) {
        Command c({bin("dravik"), "--stat", "--config", dir.file("dravik.cfg")});
        c.in(dir.path()).with(terminalenv(env)).cleanenv();
        if (!keys) c.nokeys();
        term = std::make_unique<Dravik>(c);
    }
    // Starts dravik as an operator does: no options, the settings file of its working
    // directory, keys on a pipe for term->send().
    void startoperator(const std::vector<std::string> &env = {}) {
        term = std::make_unique<Dravik>(
            Command({bin("dravik")}).in(dir.path()).with(terminalenv(env)).cleanenv());
    }
    void stopdevice() {
        if (device) device->stop();
    }

    bool waitpolls(std::size_t n, int seconds = 120) {
        return waitfor([&] { return polls() >= n; }, std::chrono::seconds(seconds));
    }
    bool waitout(const std::string &text, int seconds = 120) {
        return term && term->said(text, std::chrono::seconds(seconds));
    }
    std::string console() { return term ? term->console() : ""; }
    std::string tail() { return term ? term->tail() : ""; }
    bool said(const std::string &text, std::chrono::seconds limit = std::chrono::seconds(60)) {
        return term && term->said(text, limit);
    }
    std::string line(const std::vector<std::string> &parts) {
        return term ? term->line(parts) : "";
    }

    // The exclusive mode of the device's line (TIOCEXCL): 1 set, 0 clear, -1 unknown.
    // Root opens an exclusive line all the same; anybody else is refused with EBUSY.
    int exclusive() const {
        int fd = open(tty().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return errno == EBUSY ? 1 : -1;
        int on = -1;
        if (ioctl(fd, TIOCGEXCL, &on) != 0) on = -1;
        close(fd);
        return on;
    }

  private:
    static std::vector<std::string> terminalenv(const std::vector<std::string> &env) {
        std::vector<std::string> e = {"TZ=UTC", "TERM=dumb"};
        e.insert(e.end(), env.begin(), env.end());
        return e;
    }
};
