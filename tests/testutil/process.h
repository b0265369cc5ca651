// Test helper: one child process started by a test, and ended by its process id.
// Process starts a Command: argv (an absolute path first) in a working directory.  Its standard
// input is a pipe the test writes with send() and closes with closeinput(), or
// /dev/null.  Its standard output and error are each collected by a thread (out(),
// err(), readable while it runs) or written into a file.  Its environment is the test's
// own plus the given "NAME=value" entries, or, with cleanenv, only PATH and those
// entries.  It gets no other descriptor of the test, the default signal mask and SIGPIPE
// at its default, and optionally a process group of its own.  running() looks without
// waiting, wait() waits with a limit; the exit code is 128 + n for signal n and -1 while
// it has not ended.  kill() and the destructor end a child still running with SIGKILL
// (its whole group when it has one) and reap it, so no test leaves a process behind.
#pragma once
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "testutil/wait.h"

extern char **environ;

// What to start and how, written as a chain: Command(argv).in(dir).nokeys().
struct Command {
    std::vector<std::string> argv;
    std::string cwd = ".";
    std::vector<std::string> env; // "NAME=value", replacing the test's own of that name
    bool clean = false;           // no environment but PATH and env
    bool keys = true;             // standard input a pipe for send(); false: /dev/null
    std::string outfile, errfile; // "": collected for out() and err()
    bool group = false;           // a process group of its own

    explicit Command(std::vector<std::string> a) : argv(std::move(a)) {}
    Command &in(const std::string &dir) {
        cwd = dir;
        return *this;
    }
    Command &with(const std::vector<std::string> &entries) {
        env.insert(env.end(), entries.begin(), entries.end());
        return *this;
    }
    Command &cleanenv() {
        clean = true;
        return *this;
    }
    Command &nokeys() {
        keys = false;
        return *this;
    }
    Command &tofiles(const std::string &out, const std::string &err) {
        outfile = out;
        errfile = err;
        return *this;
    }
    Command &owngroup() {
        group = true;
        return *this;
    }
};

class Process {
  public:
    explicit Process(const Command &o) : group_(o.group) {
        std::vector<std::string> envs;
        if (o.clean) {
            envs.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
        } else {
            for (char **e = environ; *e; ++e) {
                std::string v = *e;
                std::string name = v.substr(0, v.find('='));
                bool replaced = false;
                for (const std::string &n : o.env)
                    replaced = replaced || n.compare(0, name.size() + 1, name + "=") == 0;
                if (!replaced) envs.push_back(v);
            }
        }
        envs.insert(envs.end(), o.env.begin(), o.env.end());
        std::vector<std::string> args = o.argv;
        std::vector<char *> argv, envp;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (std::string &e : envs)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (args.empty()) return;

        // Every descriptor is made here, before fork: the child only moves them into place.
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        bool ok = true;
        if (o.keys) {
            ok = pipe2(in, O_CLOEXEC) == 0;
        } else {
            in[0] = open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        ok = ok && in[0] >= 0 && endpoint(o.outfile, out) && endpoint(o.errfile, err);
        if (ok) {
            pid_ = fork();
            if (pid_ == 0) child(o, in[0], out[1], err[1], argv.data(), envp.data());
        }
        for (int fd : {in[0], out[1], err[1]})
            if (fd >= 0) close(fd);
        if (pid_ <= 0) {
            pid_ = -1;
            for (int fd : {in[1], out[0], err[0]})
                if (fd >= 0) close(fd);
            return;
        }
        in_ = in[1];
        if (out[0] >= 0 || err[0] >= 0) {
            collecting_ = true;
            reader_ = std::thread([this, o = out[0], e = err[0]] { collect(o, e); });
        }
    }
    ~Process() {
        closeinput();
        kill();
        finishreading(std::chrono::seconds(10));
    }
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;

    // -1 when the program could not be started.
    pid_t pid() const { return pid_; }

    // Writes all of keys to standard input; false when the program does not take them
    // (input closed or the program gone).  A gone reader gives no SIGPIPE to the test.
    bool send(const std::string &keys) {
        sigset_t pipeset, old;
        sigemptyset(&pipeset);
        sigaddset(&pipeset, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeset, &old);
        std::size_t done = 0;
        bool broken = false;
        while (in_ >= 0 && done < keys.size()) {
            ssize_t n = write(in_, keys.data() + done, keys.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                broken = errno == EPIPE;
                break;
            }
            done += std::size_t(n);
        }
        if (broken) {
            timespec none{0, 0};
            sigtimedwait(&pipeset, nullptr, &none); // the SIGPIPE of this write, if pending
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return done == keys.size();
    }
    void closeinput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }

    void signal(int sig) {
        if (pid_ > 0 && status_ < 0) ::kill(pid_, sig);
    }
    // SIGKILL (to the group when there is one), then reaps; the exit code.
    int kill() {
        if (pid_ <= 0) return -1;
        if (status_ < 0) {
            if (group_) ::kill(-pid_, SIGKILL);
            ::kill(pid_, SIGKILL);
            int st = 0;
            while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
            }
            setstatus(st);
        }
        return status_;
    }

    bool running() {
        if (pid_ <= 0 || status_ >= 0) return false;
        int st = 0;
        if (waitpid(pid_, &st, WNOHANG) == pid_) setstatus(st);
        return status_ < 0;
    }
    // Waits up to limit for the end and for the last of its collected output; the exit
    // code, or -1 when it has not ended (it then keeps running).
    int wait(std::chrono::milliseconds limit = std::chrono::seconds(120)) {
        if (pid_ <= 0) return -1;
        auto end = std::chrono::steady_clock::now() + limit;
        if (!waitfor([this] { return !running(); }, limit)) return -1;
        // A child of the program may still hold the output open; it is not waited for
        // beyond the limit.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        finishreading(std::max(left, std::chrono::milliseconds(1000)));
        return status_;
    }
    int status() const { return status_; }

    std::string out() {
        std::lock_guard<std::mutex> g(m_);
        return out_;
    }
    std::string err() {
        std::lock_guard<std::mutex> g(m_);
        return err_;
    }

  private:
    // A pipe for collecting (fds[0] for the reader) or the opened file (fds[1] only).
    static bool endpoint(const std::string &file, int fds[2]) {
        if (file.empty()) return pipe2(fds, O_CLOEXEC) == 0;
        fds[1] = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        return fds[1] >= 0;
    }
    // In the child between fork and exec: async-signal-safe calls only.
    [[noreturn]] static void child(const Command &o, int in, int out, int err, char **argv,
                                   char **envp) {
        if (o.group) setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        close_range(3, ~0u, 0);
        if (chdir(o.cwd.c_str()) != 0) _exit(126);
        execve(argv[0], argv, envp);
        _exit(127);
    }
    void setstatus(int st) { status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

    void collect(int o, int e) {
        pollfd fds[2] = {{o, POLLIN, 0}, {e, POLLIN, 0}};
        int open = (o >= 0) + (e >= 0);
        char buf[65536];
        while (open > 0 && !stop_) {
            if (poll(fds, 2, 100) < 0 && errno != EINTR) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t k = read(fds[i].fd, buf, sizeof buf);
                if (k > 0) {
                    std::lock_guard<std::mutex> g(m_);
                    (i == 0 ? out_ : err_).append(buf, std::size_t(k));
                } else if (k == 0 || errno != EINTR) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
        for (pollfd &f : fds)
            if (f.fd >= 0) close(f.fd);
        read_ = true;
    }
    // Lets the reader take what is left until the end of both streams, for at most limit.
    void finishreading(std::chrono::milliseconds limit) {
        if (!collecting_ || !reader_.joinable()) return;
        waitfor([this] { return read_.load(); }, limit);
        stop_ = true;
        reader_.join();
    }

    pid_t pid_ = -1;
    bool group_ = false;
    int in_ = -1;
    int status_ = -1;
    bool collecting_ = false;
    std::atomic<bool> stop_{false}, read_{false};
    std::thread reader_;
    std::mutex m_;
    std::string out_, err_;
};

// Bytes a process has written so far (write calls of any kind), from /proc; -1 when it
// cannot be read.
inline long long written(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long v;
    while (in >> key >> v)
        if (key == "wchar:") return v;
    return -1;
}
