// The capacity rule in the JSON interface: an interval that moved more than the channel
// carries in its seconds and one more is "over": its shares are null, it counts in no
// maximum, average or current figure of the polls view and in no metrics total, and its
// later record is the base of the next interval.  One log of 120 s polls on 64000 bit/s
// (8000 bytes a second) walks the edges: at capacity, a second's bytes more, a transmit
// counter that jumps to the top (a device that gives 4294967295), the interval after it,
// a rise over an hour's hole that the hole explains, the poll right after that hole, and
// a rise that even the hole does not explain.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/apifixture.h"
#include "testutil/zone.h"

namespace {

constexpr std::uint32_t T0 = 1767225600; // 01/01/2026 00:00:00 (UTC)

struct Step {
    const char *why;
    std::uint32_t after;  // seconds since the record before
    std::uint32_t rx, tx; // bytes the counters rose by (tx: the counter itself when top)
    bool txtop;           // the transmit counter jumps to 4294967295
    const char *rxshare, *txshare;
    bool gap, over;
};

const std::vector<Step> steps = {
    {"at capacity", 120, 121 * 8000, 0, false, "100.83", "0.00", false, false},
    {"capacity plus one second", 120, 122 * 8000, 0, false, "null", "null", false, true},
    {"far over", 120, 96000, 0, true, "null", "null", false, true},
    {"after the over interval", 120, 96000, 0, false, "10.00", "0.00", false, false},
    {"a rise over a hole", 3600, 3601 * 8000, 0, false, "null", "null", true, false},
    {"right after the hole", 120, 96000, 0, false, "10.00", "0.00", false, false},
    {"past the hole's capacity", 3600, 3602 * 8000, 0, false, "null", "null", true, true},
};

class Capacity : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string logs = site.device("default", "qtime=120\nbandwidth=64000\n");
        std::vector<LogPoll> polls = {{T0, 0, 0}};
        for (const Step &s : steps) {
            LogPoll p = polls.back();
            p.time += s.after;
            p.rx += s.rx;
            if (s.txtop) p.tx = 4294967295u;
            polls.push_back(p);
        }
        site.dir().write("logs/default/varlout.dat", makelog(polls));
        last = polls.back();
    }
    Zone zone{"UTC"};
    ApiSiteDir site;
    LogPoll last{};
};

TEST_F(Capacity, PollsViewGivesNoShareForAnIntervalOver) {
    std::string items;
    std::uint32_t t = T0;
    for (const Step &s : steps) {
        t += s.after;
        std::uint32_t tx = s.txtop ? 4294967295u : s.tx;
        items += std::string(items.empty() ? "" : ",") + "{\"time\":" + std::to_string(t) +
                 ",\"marker\":" + std::to_string(t) + ",\"seconds\":" + std::to_string(s.after) +
                 ",\"rx\":" + std::to_string(s.rx) + ",\"tx\":" + std::to_string(tx) +
                 ",\"rxshare\":" + s.rxshare + ",\"txshare\":" + s.txshare +
                 ",\"gap\":" + (s.gap ? "true" : "false") +
                 ",\"over\":" + (s.over ? "true" : "false") + "}";
    }
    // The figures: 968000 + 96000 + 96000 bytes in 360 s of intervals that are no gap and
    // not over; the latest interval is over, so there is no current share.
    const std::string want =
        R"({"device":"default","file":"varlout.dat","date":"01/01/2026","qtime":120,)"
        R"("bandwidth":64000,"polls":[)" +
        items +
        R"(],"rx":{"max":100.83,"avg":40.28,"current":null},)"
        R"("tx":{"max":0.00,"avg":0.00,"current":null}})"
        "\n";
    ApiAnswer a = site.get("view=polls");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, want);
}

TEST_F(Capacity, MetricsTotalsLeaveOutTheIntervalsOver) {
    ApiAnswer a = site.get("view=metrics", last.time + 10);
    EXPECT_EQ(a.status, 200);
    // At capacity, the two after an over interval and the hole that explains its rise.
    const std::uint64_t rx = 121 * 8000 + 96000 + 3601 * 8000 + 96000;
    EXPECT_NE(
        a.body.find("varlmon_rx_bytes_total{device=\"default\"} " + std::to_string(rx) + "\n"),
        std::string::npos)
        << a.body;
    EXPECT_NE(a.body.find("varlmon_tx_bytes_total{device=\"default\"} 0\n"), std::string::npos)
        << a.body;
    // The device's own counters are what it gave, over or not.
    EXPECT_NE(a.body.find("varlmon_tx_device_bytes{device=\"default\"} 4294967295\n"),
              std::string::npos)
        << a.body;
}

TEST_F(Capacity, LatestIntervalOverHasNoShare) {
    ApiAnswer a = site.get("view=latest", last.time + 10);
    EXPECT_EQ(a.status, 200);
    EXPECT_NE(a.body.find(R"("seconds":3600,"gap":true,"over":true,)"
                          R"("rx":{"bytes":28816000,"share":null,"kbps":null},)"
                          R"("tx":{"bytes":0,"share":null,"kbps":null}})"),
              std::string::npos)
        << a.body;
}

} // namespace
