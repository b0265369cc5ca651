// Test helper: runs build/bin/devsim as a child process and talks to it as a terminal.
// start() spawns it with the given flags and reads the slave path it prints; open()
// opens the slave raw; until() collects what the device sends until a text appears (with
// a generous limit, never a guessed pause); stop() sends SIGTERM and gives the exit
// status.  The destructor stops a devsim still running, by its process id.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char **environ;

class DevSimProc {
  public:
    DevSimProc() = default;
    DevSimProc(const DevSimProc &) = delete;
    DevSimProc &operator=(const DevSimProc &) = delete;
    ~DevSimProc() {
        closetty();
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int st;
            waitpid(pid_, &st, 0);
        }
        if (out_ >= 0) close(out_);
    }

    // Starts devsim; false when it did not announce a slave path.
    bool start(const std::vector<std::string> &flags) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        std::string prog = std::string(VARLMON_BIN) + "/devsim";
        std::vector<std::string> args = {prog};
        args.insert(args.end(), flags.begin(), flags.end());
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        int r = posix_spawn(&pid_, prog.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        out_ = fds[0];
        if (r != 0) {
            pid_ = -1;
            return false;
        }
        std::string line = readout();
        if (line.empty() || line.back() != '\n') return false;
        path = line.substr(0, line.size() - 1);
        return true;
    }

    // After a hang-up with --return-after: waits for the next announced slave path and
    // takes it as path; false when devsim ended first.
    bool nextpath() {
        std::string line = readout();
        if (line.empty() || line.back() != '\n') return false;
        path = line.substr(0, line.size() - 1);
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

    // SIGTERM, then the exit status (-1 when it did not end normally).
    int stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        return wait();
    }
    // Waits for devsim to end by itself.
    int wait() {
        int st = 0;
        if (pid_ <= 0 || waitpid(pid_, &st, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }

    std::string path; // the slave
    int fd = -1;      // our end: the slave, opened by open()
    std::string got;  // received and not yet taken
    bool ended = false;

  private:
    std::string readout() {
        std::string s;
        char c;
        while (read(out_, &c, 1) == 1) {
            s.push_back(c);
            if (c == '\n') break;
        }
        return s;
    }
    pid_t pid_ = -1;
    int out_ = -1;
};
