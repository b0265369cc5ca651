// A terminal station for the hardening tests: devsim plays the device on a
// pseudo-terminal, dravik runs without a terminal in a private directory with its own
// "dravik.cfg" (port 1 is the pseudo-terminal), and the test types keys on dravik's
// standard input.  devsim's transcript holds every byte the device received, so the polls
// it answered can be counted.  Everything is stopped by process id at the end.
#pragma once
#include <filesystem>
#include <memory>

#include "harden/fixtures.h"
#include "harden/harness.h"
#include "testutil/tempdir.h"

namespace harden {

inline const char *faketimelib() {
    static const char *const paths[] = {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                                        "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1",
                                        "/usr/lib/faketime/libfaketimeMT.so.1"};
    for (const char *p : paths)
        if (access(p, R_OK) == 0) return p;
    return nullptr;
}

struct Station {
    TempDir dir;
    std::string logs; // logpath, with its separator
    std::unique_ptr<Process> device, term;

    explicit Station(const std::string &logdir = "") {
        logs = logdir.empty() ? dir.path() + "/" : logdir + "/";
    }
    std::string tty() const { return dir.file("tty"); }
    std::string transcript() const { return slurp(dir.file("transcript")); }
    std::size_t polls() const { return count(transcript(), "sh dev wan/WAN01\r"); }
    std::string file(const std::string &name) const { return logs + name; }

    void config(int qtime, const std::string &extra = "") {
        std::ofstream(dir.file("dravik.cfg"), std::ios::binary)
            << "port=1\r\nlogname=varlout.dat\r\nsumname=sumout.dat\r\nlogpath=" << logs
            << "\r\ndevname=wan/WAN01\r\nqtime=" << qtime << "\r\ncom1=" << tty() << "\r\n"
            << extra;
    }
    // Starts the device; true once its pseudo-terminal is there.
    bool startdevice(std::vector<std::string> flags) {
        std::vector<std::string> argv = {bin("devsim"), "--link", tty(), "--transcript",
                                         dir.file("transcript")};
        argv.insert(argv.end(), flags.begin(), flags.end());
        device = std::make_unique<Process>(Command(argv).in(dir.path()).cleanenv());
        return waitfor([&] { return std::filesystem::exists(tty()); }, std::chrono::seconds(60));
    }
    // Starts the terminal, optionally under libfaketime with a FAKETIME value.
    void startterminal(const std::string &faketime = "") {
        std::map<std::string, std::string> env = {{"TZ", "UTC"}, {"TERM", "dumb"}};
        if (!faketime.empty()) {
            env["LD_PRELOAD"] = faketimelib();
            env["FAKETIME"] = faketime;
            env["FAKETIME_DONT_RESET"] = "1";
        }
        term = std::make_unique<Process>(
            Command({bin("dravik")}).in(dir.path()).with(envlist(env)).cleanenv());
    }
    bool waitpolls(std::size_t n, int seconds = 120) {
        return waitfor([&] { return polls() >= n; }, std::chrono::seconds(seconds));
    }
    bool waitout(const std::string &text, int seconds = 120) {
        return waitfor([&] { return contains(term->out() + term->err(), text); },
                       std::chrono::seconds(seconds));
    }
    void stopdevice() {
        if (device && device->running()) {
            device->signal(SIGTERM);
            device->wait(std::chrono::seconds(30));
        }
    }
};

#define NEED_STATION()                                                                             \
    do {                                                                                           \
        if (!built("dravik") || !built("devsim"))                                                  \
            GTEST_SKIP() << "dravik or devsim is not built yet";                                   \
    } while (0)

} // namespace harden
