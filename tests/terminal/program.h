// Helpers of the whole-program tests: start devsim on a pseudo-terminal and dravik in a
// directory of its own (standard input a pipe), wait for conditions with generous
// limits, and stop what was started by its process id.
#pragma once
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testutil/tempdir.h"

namespace prog {

inline std::string bin(const std::string &name) {
    return std::string(VARLMON_BIN) + "/" + name;
}

// Waits until pred() holds, looking every 20 ms, for at most limit.
inline bool waituntil(const std::function<bool()> &pred,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline bool contains(const std::string &file, const std::string &text) {
    return TempDir::read(file).find(text) != std::string::npos;
}

inline std::size_t count(const std::string &s, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}

// A started program.  The destructor kills it (by its pid) if it still runs.
class Process {
  public:
    // Starts argv in dir with standard input from stdinfd (closed here; -1: /dev/null) and
    // standard output and error into the files out and err.  env: extra "NAME=value".
    Process(const std::vector<std::string> &argv, const std::string &dir, int stdinfd,
            const std::string &out, const std::string &err,
            const std::vector<std::string> &env = {}) {
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            int in = stdinfd >= 0 ? stdinfd : open("/dev/null", O_RDONLY);
            dup2(in, 0);
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            for (const std::string &v : env)
                putenv(const_cast<char *>(v.c_str()));
            std::vector<char *> args;
            for (const std::string &a : argv)
                args.push_back(const_cast<char *>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        if (stdinfd >= 0) close(stdinfd);
    }
    ~Process() {
        if (pid_ > 0 && status_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig) { kill(pid_, sig); }

    // Exit code after the program ended (128 + n for signal n), or -1 when it did not
    // end within limit (it is then killed).
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        if (status_ >= 0) return status_;
        int st = 0;
        bool ended = waituntil(
            [&] {
                pid_t r = waitpid(pid_, &st, WNOHANG);
                return r == pid_;
            },
            limit);
        if (!ended) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &st, 0);
            status_ = 999;
            return -1;
        }
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
    }
    bool running() {
        if (status_ >= 0) return false;
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            return false;
        }
        return true;
    }

  private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// devsim on a pseudo-terminal, with a transcript of what it received.
class Devsim {
  public:
    Devsim(const TempDir &dir, std::vector<std::string> flags = {},
           const std::vector<std::string> &env = {})
        : transcript_(dir.file("transcript.txt")), out_(dir.file("devsim.out")) {
        std::vector<std::string> argv{bin("devsim"), "--with-parent", "--transcript", transcript_};
        argv.insert(argv.end(), flags.begin(), flags.end());
        proc_ = std::make_unique<Process>(argv, dir.path(), -1, out_, dir.file("devsim.err"), env);
        waituntil([&] { return TempDir::read(out_).find('\n') != std::string::npos; },
                  std::chrono::seconds(30));
        std::string o = TempDir::read(out_);
        slave_ = o.substr(0, o.find('\n'));
    }
    ~Devsim() {
        if (proc_->running()) {
            proc_->signal(SIGTERM);
            proc_->wait(std::chrono::seconds(10));
        }
    }
    const std::string &slave() const { return slave_; }
    std::string received() const { return TempDir::read(transcript_); }
    Process &process() { return *proc_; }

  private:
    std::string transcript_, out_, slave_;
    std::unique_ptr<Process> proc_;
};

// dravik in dir with its keys on a pipe.
class Dravik {
  public:
    Dravik(const TempDir &dir, const std::vector<std::string> &env = {})
        : out_(dir.file("dravik.out")), err_(dir.file("dravik.err")) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        keys_ = fds[1];
        int in = dup(fds[0]); // without O_CLOEXEC for the child
        close(fds[0]);
        proc_ = std::make_unique<Process>(std::vector<std::string>{bin("dravik")}, dir.path(), in,
                                          out_, err_, env);
    }
    ~Dravik() {
        if (keys_ >= 0) close(keys_);
    }
    void type(const std::string &keys) {
        if (keys_ >= 0 && ::write(keys_, keys.data(), keys.size()) < 0) return;
    }
    // No more keys.
    void endkeys() {
        if (keys_ >= 0) close(keys_);
        keys_ = -1;
    }
    std::string out() const { return TempDir::read(out_); }
    std::string err() const { return TempDir::read(err_); }
    bool saidout(const std::string &s) const { return out().find(s) != std::string::npos; }
    Process &process() { return *proc_; }

  private:
    std::string out_, err_;
    int keys_ = -1;
    std::unique_ptr<Process> proc_;
};

} // namespace prog
