// Test helper: runs build/bin/devsim as a child process (the tests' one Process helper)
// and talks to it as a terminal.
// start() starts it with the given flags and reads the slave path it prints; open()
// opens the slave raw; until() collects what the device sends until a text appears (with
// a generous limit, never a guessed pause); stop() sends SIGTERM and gives the exit
// status.  The destructor stops a devsim still running, by its process id.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "testutil/bin.h"
#include "testutil/process.h"
#include "testutil/wait.h"

class DevSimProc {
  public:
    DevSimProc() = default;
    DevSimProc(const DevSimProc &) = delete;
    DevSimProc &operator=(const DevSimProc &) = delete;
    ~DevSimProc() {
        closetty();
        if (proc_ && proc_->running()) {
            proc_->signal(SIGTERM);
            proc_->wait(std::chrono::seconds(10));
        }
    }

    // Starts devsim; false when it did not announce a slave path.
    bool start(const std::vector<std::string> &flags) {
        std::vector<std::string> args = {bin("devsim")};
        args.insert(args.end(), flags.begin(), flags.end());
        proc_ = std::make_unique<Process>(Command(args).nokeys());
        if (proc_->pid() < 0) return false;
        auto announced = [&] { return proc_->out().find('\n') != std::string::npos; };
        waitfor([&] { return announced() || !proc_->running(); }, std::chrono::seconds(60));
        if (!announced() && proc_->wait(std::chrono::seconds(10)) < 0) return false;
        std::string line = proc_->out();
        if (line.find('\n') == std::string::npos) return false;
        path = line.substr(0, line.find('\n'));
        announcedto_ = line.find('\n') + 1;
        return true;
    }

    // After a hang-up with --return-after: waits for the next announced slave path and
    // takes it as path; false when devsim ended first.
    bool nextpath() {
        std::size_t from = announcedto_;
        auto announced = [&] { return proc_->out().find('\n', from) != std::string::npos; };
        waitfor([&] { return announced() || !proc_->running(); }, std::chrono::seconds(60));
        if (!announced()) return false;
        std::string all = proc_->out();
        announcedto_ = all.find('\n', from) + 1;
        path = all.substr(from, announcedto_ - 1 - from);
        got.clear();
        ended = false;
        return true;
    }

    // Opens the slave as a terminal would (raw); false on failure.
    bool open() {
        closetty();
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) return false;
        struct termios t {};
        if (tcgetattr(fd, &t) != 0) return false;
        cfmakeraw(&t);
        return tcsetattr(fd, TCSANOW, &t) == 0;
    }
    void closetty() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }

    bool send(const std::string &s) { return write(fd, s.data(), s.size()) == ssize_t(s.size()); }

    // Reads until got holds the text (or the line ends, or the limit passes); returns got.
    std::string until(const std::string &text, double seconds = 30.0) {
        auto limit =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (got.find(text) == std::string::npos) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                limit - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0) break;
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) {
                ended = true; // end of file or EIO: the line was hung up
                break;
            }
            got.append(buf, std::size_t(n));
        }
        return got;
    }
    // Reads one chunk, waiting at most the limit; false when nothing came.
    bool more(double seconds = 30.0) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, int(seconds * 1000)) <= 0) return false;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) {
            ended = true;
            return false;
        }
        got.append(buf, std::size_t(n));
        return true;
    }

    // Sends a command line and returns what came back up to and including the prompt.
    std::string command(const std::string &line) {
        got.clear();
        send(line);
        until("[Save] bcc> ");
        std::string answer = got;
        got.clear();
        return answer;
    }

    // SIGTERM, then the exit status (-1 when it did not end).
    int stop() {
        if (!proc_) return -1;
        proc_->signal(SIGTERM);
        return wait();
    }
    // Waits for devsim to end by itself.
    int wait() { return proc_ ? proc_->wait() : -1; }

    std::string path; // the slave
    int fd = -1;      // our end: the slave, opened by open()
    std::string got;  // received and not yet taken
    bool ended = false;

  private:
    std::unique_ptr<Process> proc_;
    std::size_t announcedto_ = 0; // end of the last announced path in the output
};
