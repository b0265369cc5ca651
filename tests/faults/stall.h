// The stall table's station: devsim answers each poll slowly (--slow-answer 500, so an
// answer takes half a second, as at 9600 baud) and grows its counters by a fixed step per
// poll, so poll n's counters are known: 1000000 + 1000 n received, 500000 + 2000 n sent.
// The real dravik polls it every qtime + 1 seconds with its keys on a pipe.  A hold (a
// SIGSTOP, or a `$` command line left open) begins while an answer is arriving and lasts
// a few times qtime.  Afterwards the logs are read back with the one record reader: as
// many whole records as polls were sent, record n with poll n's counters, markers in
// order and none later than the moment the test saw its poll reach the device.
#pragma once
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/pollrecord.h"
#include "testutil/station.h"
#include "testutil/wholerecords.h"

namespace stall {

using namespace std::chrono_literals;

inline constexpr int qtime = 2;
inline constexpr std::uint32_t rxstart = 1000000, txstart = 500000, rxstep = 1000, txstep = 2000;

// A way of holding dravik's loop while an answer arrives.
struct Hold {
    const char *name;
    int times; // the hold lasts times x qtime seconds
    bool command;
};

inline void PrintTo(const Hold &h, std::ostream *os) {
    *os << h.name;
}

// Notes the wall clock second at which each poll command reached the device.
class WallWatch {
  public:
    explicit WallWatch(Station &rig) : rig_(rig) {
        thread_ = std::thread([this] {
            while (!stop_) {
                std::size_t n = rig_.polls();
                std::time_t now = std::time(nullptr);
                {
                    std::lock_guard<std::mutex> g(m_);
                    while (seen_.size() < n)
                        seen_.push_back(now);
                }
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    ~WallWatch() {
        stop_ = true;
        thread_.join();
    }
    WallWatch(const WallWatch &) = delete;
    WallWatch &operator=(const WallWatch &) = delete;
    std::vector<std::time_t> seen() {
        std::lock_guard<std::mutex> g(m_);
        return seen_;
    }

  private:
    Station &rig_;
    std::mutex m_;
    std::vector<std::time_t> seen_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Starts devsim and dravik (env added to dravik's environment; keys on a pipe).
inline void start(Station &rig, const std::vector<std::string> &env = {}) {
    rig.config(qtime);
    ASSERT_TRUE(rig.startdevice(
        {"--step", std::to_string(rxstep) + "," + std::to_string(txstep), "--slow-answer", "500"}));
    rig.startterminal(env, true);
}

// How many answers the console has begun to show.
inline std::size_t answersbegun(Station &rig) {
    return count(rig.console(), "Line state:");
}

// Holds the loop from the moment the console shows the beginning of answer n, for
// hold.times x qtime seconds, then lets it go on; during(rig) runs while it is held.
template <class F> void holdduring(Station &rig, std::size_t n, const Hold &hold, F during) {
    ASSERT_TRUE(waitfor([&] { return answersbegun(rig) >= n; }, 60s)) << rig.tail();
    if (hold.command) {
        rig.term->send("$mo");
    } else {
        rig.term->signal(SIGSTOP);
    }
    during();
    // The hold itself is the fault under test: it lasts its time, whatever the machine.
    std::this_thread::sleep_for(std::chrono::seconds(hold.times * qtime));
    if (hold.command) {
        rig.term->send("de ?\r");
        EXPECT_TRUE(rig.said("stat mode is on.")) << rig.tail();
    } else {
        rig.term->signal(SIGCONT);
    }
}

// Waits until the logs hold a whole record for every poll sent (read before the polls are
// counted, so a poll sent in between only makes the check look again), then ends dravik.
// False when that never happens.
inline bool settle(Station &rig, const std::vector<std::string> &logs) {
    bool settled = waitfor(
        [&] {
            std::size_t whole = 0;
            for (const std::string &l : logs)
                whole += wholerecords(l).size();
            return whole == rig.polls();
        },
        60s);
    rig.term->signal(SIGTERM);
    rig.term->wait(30s);
    return settled;
}

// The records of the logs in order are polls 1, 2, ... with their counters, their markers
// rise and none is later than the second at which its poll was seen at the device.
inline void checkrecords(const std::vector<PollRecord> &recs, std::size_t polls,
                         const std::vector<std::time_t> &seen) {
    EXPECT_EQ(recs.size(), polls) << "polls sent and whole records logged differ";
    for (std::size_t i = 0; i < recs.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i + 1));
        const std::uint32_t n = std::uint32_t(i + 1);
        EXPECT_EQ(recs[i].rx, rxstart + rxstep * n) << "another poll's receive counter";
        EXPECT_EQ(recs[i].tx, txstart + txstep * n) << "another poll's transmit counter";
        if (i > 0) {
            EXPECT_GT(recs[i].time, recs[i - 1].time);
        }
        if (i < seen.size()) {
            EXPECT_LE(std::time_t(recs[i].time), seen[i]) << "a later poll's time";
        }
    }
}

} // namespace stall
