// The capacity rule in the JSON interface, on the log of testutil/capacitylog.h: an
// interval that moved more than the channel carries in its seconds and one more is "over":
// its shares are null, it counts in no maximum, average or current figure of the polls
// view and in no metrics total, and its later record is the base of the next interval.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/apifixture.h"
#include "testutil/capacitylog.h"
#include "testutil/zone.h"

namespace {

constexpr std::uint32_t T0 = 1767225600; // 01/01/2026 00:00:00 (UTC)

class Capacity : public ::testing::Test {
  protected:
    void SetUp() override {
        site.device("default", "qtime=" + std::to_string(capacityqtime) +
                                   "\nbandwidth=" + std::to_string(capacitybandwidth) + "\n");
        std::vector<LogPoll> polls = capacitypolls(T0);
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
    for (const CapacityStep &s : capacitysteps) {
        t += s.after;
        std::uint32_t tx = s.txtop ? capacitytop : 0;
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
