// The fleet view and the terminal's state in the metrics: today's bytes over a restart
// (a daily log of today and the active log) with the interval from yesterday's last
// record, today's shares hour by hour with a gap left out, the latest interval, the
// status file's states and the heartbeat's 30 s edge, and a status file that is none.
#include <gtest/gtest.h>

#include <fstream>

#include "api/apifixture.h"
#include "common/termstatus.h"
#include "testutil/zone.h"

namespace {

constexpr std::uint32_t D = 1767225600 + 10 * 86400; // 11/01/2026 00:00:00 (UTC)
constexpr std::int64_t NOW = D + 3780 + 40;

class Fleet : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string logs = site.device("busy", "qtime=120\nbandwidth=64000\n");
        auto put = [&](const std::string &name, const std::string &content) {
            std::ofstream(logs + "/" + name, std::ios::binary) << content;
        };
        // Yesterday ends at 23:58; today's first log ends at 00:03 when the terminal is
        // restarted; the active log starts at 01:01 after a gap of 3480 s.
        put("10 12026.log", makelog({{D - 600, 0, 0}, {D - 120, 100000, 50000}}));
        // 180 s at 50 % and 10 %, then 120 s at 50 % and 10 %.
        put("11 12026.log", makelog({{D + 60, 820000, 194000}, {D + 180, 1300000, 290000}}));
        // The gap (100000 bytes received, no share), then 120 s at 25 % and 5 %.
        put("varlout.dat", makelog({{D + 3660, 1400000, 290000}, {D + 3780, 1640000, 338000}}));
        writetermstatus(logs + "/" + termstatusname,
                        TermStatus{TermState::polling, D + 3600, NOW - 5, "/dev/ttyUSB0", ""});
        std::string gone = site.device("gone", "qtime=60\nbandwidth=9600\n");
        writetermstatus(gone + "/" + termstatusname,
                        TermStatus{TermState::waiting, D, NOW - 2, "/dev/ttyUSB9", ""});
    }
    Zone zone{"UTC"};
    ApiSiteDir site;
};

TEST_F(Fleet, EveryDeviceInOneAnswer) {
    ApiAnswer a = site.get("view=fleet", NOW);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(
        a.body,
        R"({"time":1768093420,"devices":[)"
        R"({"name":"busy","qtime":120,"bandwidth":64000,)"
        R"("terminal":{"state":"polling","since":1768093200,"heartbeat":1768093415,"path":"/dev/ttyUSB0","reason":""},"up":true,"connected":true,)"
        R"("time":1768093380,"age":40,"stale":false,)"
        R"("rx":{"bytes":240000,"share":25.00,"kbps":16.00},"tx":{"bytes":48000,"share":5.00,"kbps":3.20},)"
        R"("today":{"date":"11/01/2026","rx":1540000,"tx":288000,)"
        R"("rxhours":[50.00,25.00,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null],)"
        R"("txhours":[10.00,5.00,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]}},)"
        R"({"name":"gone","qtime":60,"bandwidth":9600,)"
        R"("terminal":{"state":"waiting for the device","since":1768089600,"heartbeat":1768093418,"path":"/dev/ttyUSB9","reason":""},"up":true,"connected":false,)"
        R"("time":null,"age":null,"stale":true,"rx":null,"tx":null,)"
        R"("today":{"date":"11/01/2026","rx":0,"tx":0,)"
        R"("rxhours":[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null],)"
        R"("txhours":[null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null,null]}}]})"
        "\n");
}

TEST_F(Fleet, TodaysBytesAreTheTotalsOfToday) {
    const std::string totals = site.get("view=totals&by=day&count=1&device=busy", NOW).body;
    EXPECT_NE(totals.find(R"("period":"11/01/2026","rx":1540000,"tx":288000)"), std::string::npos)
        << totals;
    // The next day, before its first poll: nothing of today yet.
    const std::string next = site.get("view=fleet", NOW + 86400).body;
    EXPECT_NE(next.find(R"("today":{"date":"12/01/2026","rx":0,"tx":0,)"), std::string::npos)
        << next;
}

TEST(FleetTerminal, StatusFileToUpConnectedAndState) {
    Zone zone{"UTC"};
    constexpr std::int64_t now = 1767225600;
    struct Case {
        const char *text; // the status file; nullptr: none
        bool up, connected;
        const char *state; // the state set to 1; nullptr: none
    };
    const Case cases[] = {
        {"state=polling\nsince=1\nheartbeat=1767225571\npath=/dev/ttyS0\nreason=\n", true, true,
         "polling"},
        // A heartbeat exactly 30 s old is a terminal that is down; its last state stays.
        {"state=polling\nsince=1\nheartbeat=1767225570\npath=/dev/ttyS0\nreason=\n", false, true,
         "polling"},
        {"state=waiting for the device\nsince=1\nheartbeat=1767225600\npath=/dev/x\nreason=\n",
         true, false, "waiting for the device"},
        {"reason=permission denied\nstate=port refused\nheartbeat=1767225590\nsince=1\n", true,
         false, "port refused"},
        {"state=statistics off\nsince=1\nheartbeat=1767225599\npath=/dev/x\nreason=\n", true, true,
         "statistics off"},
        {"state=ending\nsince=1\nheartbeat=1767225599\npath=/dev/x\nreason=\n", true, false,
         "ending"},
        {"state=sleeping\nsince=1\nheartbeat=1767225599\n", false, false, nullptr},
        {"state=polling\nsince=1\nheartbeat=soon\n", false, false, nullptr},
        {"", false, false, nullptr},
        {nullptr, false, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "no file");
        ApiSiteDir site;
        const std::string logs = site.device("d1");
        if (c.text) std::ofstream(logs + "/" + termstatusname) << c.text;
        const std::string metrics = site.get("view=metrics", now).body;
        EXPECT_NE(metrics.find(std::string("varlmon_terminal_up{device=\"d1\"} ") +
                               (c.up ? "1\n" : "0\n")),
                  std::string::npos);
        EXPECT_NE(metrics.find(std::string("varlmon_device_connected{device=\"d1\"} ") +
                               (c.connected ? "1\n" : "0\n")),
                  std::string::npos);
        for (const char *st :
             {"polling", "waiting for the device", "port refused", "statistics off", "ending"}) {
            const bool set = c.state && std::string(c.state) == st;
            EXPECT_NE(metrics.find(std::string("varlmon_terminal_state{device=\"d1\",state=\"") +
                                   st + "\"} " + (set ? "1\n" : "0\n")),
                      std::string::npos)
                << st;
        }
        const std::string fleet = site.get("view=fleet", now).body;
        EXPECT_NE(fleet.find(std::string(c.up ? "\"up\":true" : "\"up\":false") +
                             (c.connected ? ",\"connected\":true" : ",\"connected\":false")),
                  std::string::npos)
            << fleet;
        EXPECT_EQ(fleet.find("\"terminal\":null") == std::string::npos, c.state != nullptr)
            << fleet;
    }
}

} // namespace
