// Test helper: libfaketime, put into a program with LD_PRELOAD to move its wall clock.
// faketimelib() finds the library wherever the distribution put it (Debian keeps it in
// the multiarch folder, /usr/lib/<triplet>/faketime/, on every architecture); nullptr when
// it is not installed, and NEED_FAKETIME() skips the test then.  fakingtime() and
// startingat() are the environment of a clock that starts at a given time; FakeClock is a
// wall clock the test moves while the program runs.  The monotonic clock stays real where
// the entries say FAKETIME_DONT_FAKE_MONOTONIC.
#pragma once
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <glob.h>
#include <string>
#include <vector>

inline const char *faketimelib() {
    static const std::string found = [] {
        static const char *const patterns[] = {
            "/usr/lib/*/faketime/libfaketimeMT.so.1", "/usr/lib/faketime/libfaketimeMT.so.1",
            "/usr/lib64/faketime/libfaketimeMT.so.1", "/usr/local/lib/faketime/libfaketimeMT.so.1",
            "/usr/local/lib/*/faketime/libfaketimeMT.so.1"};
        for (const char *p : patterns) {
            glob_t g{};
            std::string first;
            if (glob(p, 0, nullptr, &g) == 0 && g.gl_pathc > 0) first = g.gl_pathv[0];
            globfree(&g);
            if (!first.empty()) return first;
        }
        return std::string();
    }();
    return found.empty() ? nullptr : found.c_str();
}

#define NEED_FAKETIME()                                                                            \
    do {                                                                                           \
        if (faketimelib() == nullptr) GTEST_SKIP() << "libfaketime is not installed";              \
    } while (0)

// The environment of a program whose clock follows a FAKETIME value ("@2026-01-05
// 23:59:55": starts there and runs on).
inline std::vector<std::string> fakingtime(const std::string &faketime) {
    return {std::string("LD_PRELOAD=") + faketimelib(), "FAKETIME=" + faketime,
            "FAKETIME_DONT_RESET=1"};
}

// The environment that starts the wall clock at a date and time ("2026-10-25 01:59:56",
// read in the program's zone) when it starts, with its monotonic clock real.
inline std::vector<std::string> startingat(const std::string &when) {
    std::vector<std::string> env = fakingtime("@" + when);
    env.push_back("FAKETIME_DONT_FAKE_MONOTONIC=1");
    return env;
}

// A wall clock the test moves while the program runs: libfaketime reads the offset from
// the file at every reading.  The monotonic clock stays real.
class FakeClock {
  public:
    explicit FakeClock(std::string file) : file_(std::move(file)) {}
    // From now on the program's clock reads target (whole seconds; the fraction follows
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
