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

#include "testutil/bin.h"
#include "testutil/process.h"
#include "testutil/wait.h"

namespace harden {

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

// "NAME=value" entries for Process.
inline std::vector<std::string> envlist(const std::map<std::string, std::string> &env) {
    std::vector<std::string> l;
    for (auto &[k, v] : env)
        l.push_back(k + "=" + v);
    return l;
}

inline Result run(const Options &o) {
    Result r;
    std::vector<std::string> args;
    if (o.asnobody) {
        args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    }
    args.insert(args.end(), o.argv.begin(), o.argv.end());
    Process p(Command(args).in(o.cwd).with(envlist(o.env)).cleanenv().owngroup());
    if (p.pid() < 0) return r;
    // Standard input is written from a thread so that a program that does not read it
    // cannot block the collection of its output.
    std::thread feeder([&] {
        p.send(o.input);
        p.closeinput();
    });
    r.status = p.wait(std::chrono::seconds(o.timeout_s));
    if (r.status < 0) {
        r.timedout = true;
        r.status = p.kill();
        p.wait(std::chrono::seconds(10));
    }
    feeder.join();
    r.out = p.out();
    r.err = p.err();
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
