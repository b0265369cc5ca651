// A running program that a test talks to while it runs: its standard input stays open for
// keys, its standard output and error stream are collected by a thread, and it is ended
// by its process id (a signal, then SIGKILL when the test is over).  Used for the
// terminal and the device simulator, which run until told to stop.
#pragma once
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "harden/harness.h"

namespace harden {

class Proc {
  public:
    // Starts argv in cwd with the given environment (PATH is added).
    Proc(const std::vector<std::string> &argv, const std::map<std::string, std::string> &env,
         const std::string &cwd) {
        int inp[2], outp[2], errp[2];
        if (pipe2(inp, O_CLOEXEC) || pipe2(outp, O_CLOEXEC) || pipe2(errp, O_CLOEXEC)) return;
        std::vector<std::string> envs = {"PATH=/usr/local/bin:/usr/bin:/bin"};
        for (auto &[k, v] : env)
            envs.push_back(k + "=" + v);
        std::vector<std::string> args = argv;
        std::vector<char *> a, e;
        for (auto &s : args)
            a.push_back(s.data());
        a.push_back(nullptr);
        for (auto &s : envs)
            e.push_back(s.data());
        e.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            dup2(inp[0], 0);
            dup2(outp[1], 1);
            dup2(errp[1], 2);
            if (chdir(cwd.c_str()) != 0) _exit(126);
            execve(a[0], a.data(), e.data());
            _exit(127);
        }
        close(inp[0]);
        close(outp[1]);
        close(errp[1]);
        in_ = inp[1];
        reader_ = std::thread([this, o = outp[0], r = errp[0]] { collect(o, r); });
    }
    ~Proc() {
        if (in_ >= 0) close(in_);
        if (running()) {
            kill(pid_, SIGKILL);
            wait(10);
        }
        if (reader_.joinable()) reader_.join();
    }
    Proc(const Proc &) = delete;
    Proc &operator=(const Proc &) = delete;

    pid_t pid() const { return pid_; }
    void send(const std::string &keys) {
        std::size_t done = 0;
        while (in_ >= 0 && done < keys.size()) {
            ssize_t n = write(in_, keys.data() + done, keys.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
    }
    void closeinput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    void signal(int sig) { kill(pid_, sig); }
    std::string out() {
        std::lock_guard<std::mutex> g(m_);
        return out_;
    }
    std::string err() {
        std::lock_guard<std::mutex> g(m_);
        return err_;
    }
    bool running() {
        if (status_ >= 0 || pid_ <= 0) return false;
        int st;
        pid_t r = waitpid(pid_, &st, WNOHANG);
        if (r == pid_) setstatus(st);
        return status_ < 0;
    }
    // Waits up to seconds for the end; the exit code (128 + signal), or -1 on time-out.
    int wait(int seconds = 120) {
        waitfor([this] { return !running(); }, seconds);
        if (status_ >= 0 && reader_.joinable()) reader_.join();
        return status_;
    }

  private:
    void setstatus(int st) { status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }
    void collect(int o, int r) {
        pollfd fds[2] = {{o, POLLIN, 0}, {r, POLLIN, 0}};
        int open = 2;
        char buf[65536];
        while (open > 0) {
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                ssize_t k = read(fds[i].fd, buf, sizeof buf);
                if (k > 0) {
                    std::lock_guard<std::mutex> g(m_);
                    (i == 0 ? out_ : err_).append(buf, std::size_t(k));
                } else {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int status_ = -1;
    std::thread reader_;
    std::mutex m_;
    std::string out_, err_;
};

// Bytes a process has written so far (write calls of any kind), from /proc.
inline long long written(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    long long v;
    while (in >> key >> v)
        if (key == "wchar:") return v;
    return -1;
}

} // namespace harden
