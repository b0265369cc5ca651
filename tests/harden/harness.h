// Test harness of the hardening tests: starting the built programs as the web server and
// the operator would, with a bounded wait, and checking what they leave behind.
// run() starts a program with a chosen environment, working directory and standard
// input, collects standard output and standard error and waits for the end; a program
// that has not ended after a generous limit is killed by its process id and the result
// says so (a hang is a failure, never a slow pass).  Unprivileged runs go through
// setpriv as the user nobody, so permission faults can be shown while CI runs as root.
#pragma once
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <poll.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace harden {

inline std::string bin(const std::string &name) {
    return std::string(VARLMON_BIN) + "/" + name;
}
inline bool built(const std::string &name) {
    return access(bin(name).c_str(), X_OK) == 0;
}

struct Result {
    int status = -1; // exit code, or 128 + signal
    bool timedout = false;
    std::string out, err;
};

struct Options {
    std::vector<std::string> argv;
    std::map<std::string, std::string> env; // the whole environment besides PATH
    std::string cwd = ".";
    std::string input;
    bool asnobody = false;
    int timeout_s = 300;
};

// The user nobody can run programs through setpriv (needs root and setpriv).
inline bool canbenobody() {
    return geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
}

inline Result run(const Options &o) {
    Result r;
    int outp[2], errp[2], inp[2];
    if (pipe2(outp, O_CLOEXEC) || pipe2(errp, O_CLOEXEC) || pipe2(inp, O_CLOEXEC)) return r;
    std::vector<std::string> args;
    if (o.asnobody) {
        args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    args.insert(args.end(), o.argv.begin(), o.argv.end());
    std::vector<std::string> envs;
    envs.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    for (auto &[k, v] : o.env)
        envs.push_back(k + "=" + v);
    std::vector<char *> argvp, envp;
    for (auto &a : args)
        argvp.push_back(a.data());
    argvp.push_back(nullptr);
    for (auto &e : envs)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(inp[0], 0);
        dup2(outp[1], 1);
        dup2(errp[1], 2);
        setpgid(0, 0);
        if (chdir(o.cwd.c_str()) != 0) _exit(126);
        execve(argvp[0], argvp.data(), envp.data());
        _exit(127);
    }
    close(inp[0]);
    close(outp[1]);
    close(errp[1]);
    // Standard input is written from a thread so that a program that does not read it
    // cannot block the collection of its output.
    std::thread feeder([fd = inp[1], data = o.input] {
        std::signal(SIGPIPE, SIG_IGN);
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = write(fd, data.data() + done, data.size() - done);
            if (n <= 0) break;
            done += std::size_t(n);
        }
        close(fd);
    });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.timeout_s);
    pollfd fds[2] = {{outp[0], POLLIN, 0}, {errp[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (left <= 0) {
            r.timedout = true;
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            break;
        }
        int n = poll(fds, 2, int(left < 1000 ? left : 1000));
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t k = read(fds[i].fd, buf, sizeof buf);
            if (k > 0) {
                (i == 0 ? r.out : r.err).append(buf, std::size_t(k));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (auto &f : fds)
        if (f.fd >= 0) close(f.fd);
    int st = 0;
    waitpid(pid, &st, 0);
    feeder.join();
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// One CGI request of the report in directory cwd.
inline Result cgi(const std::string &cwd, const std::string &query, bool asnobody = false) {
    Options o;
    o.argv = {bin("plovix")};
    o.env = {{"QUERY_STRING", query},
             {"REQUEST_METHOD", "GET"},
             {"GATEWAY_INTERFACE", "CGI/1.1"},
             {"TZ", "UTC"}};
    o.cwd = cwd;
    o.asnobody = asnobody;
    return run(o);
}

// Waits for a condition with a generous limit; true when it came true.
template <class F> bool waitfor(F cond, int seconds = 120) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Lets the user nobody into a directory tree made by root (mode 0755 / 0644).
inline void openfornobody(const std::string &dir, bool writable) {
    chmod(dir.c_str(), writable ? 01777 : 0755);
    for (auto &e : std::filesystem::directory_iterator(dir)) {
        if (e.is_regular_file()) chmod(e.path().c_str(), 0644);
    }
}

// A small tmpfs mounted over dir for a disk that fills up (options such as "size=64k");
// unmounted again at the end of the test.  mounted() is false where mounting is not
// permitted, and error() then tells why.
class SmallDisk {
  public:
    SmallDisk(const std::string &dir, const char *options) : dir_(dir) {
        mounted_ = mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;
    bool mounted() const { return mounted_; }
    const std::string &error() const { return error_; }

  private:
    std::string dir_, error_;
    bool mounted_ = false;
};

} // namespace harden
