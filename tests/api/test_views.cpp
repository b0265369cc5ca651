// The JSON interface's views on fixture logs against the documents they must give: gaps,
// a cut record and a record without counters, a counter wrap and a restart, an empty log,
// days missing from the sum file, a summer-time date, the repeated hour of the April edge,
// the devices and their choice, and requests that try to leave the log directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "api/apifixture.h"
#include "testutil/zone.h"
#include <fstream>

namespace {

// The expected answers below carry these instants as plain numbers: T0 + 180 is 1767225780 and A +
// 120 is 1768093320. Moving one of the three constants therefore means working out the literals
// again, along with the dates in the file names.
constexpr std::uint32_t T0 = 1767225600; // 01/01/2026 00:00:00 (UTC)
constexpr std::uint32_t T1 = T0 + 86400;
constexpr std::uint32_t A = T0 + 10 * 86400 + 3600; // the active log's first poll

// The host zone for the views: UTC, so that real time equals the marker outside the
// program clock's summer span and runs an hour ahead of it inside.
class Views : public ::testing::Test {
  protected:
    // Runs before each test on a fresh directory, so no test sees files another one changed. It
    // lays out three devices: default with a log for each special case, other with its own
    // settings and log name, and empty with a log of no bytes. The expected documents are worked
    // out from the numbers written here, so a changed counter or time usually alters several tests
    // at once.
    void SetUp() override {
        std::string logs = site.device("default", "qtime=120\nbandwidth=64000\n", "wan/WAN01");
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before any request reads it. Binary mode keeps the carriage returns and
        // the cut record byte for byte.
        auto put = [&](const std::string &name, const std::string &content) {
            std::ofstream(logs + "/" + name, std::ios::binary) << content;
        };
        // Two full intervals, a record without a receive counter (passed over), a gap of
        // 600 s, one more interval and a record cut short by the end of the file.
        put("01 12026.log",
            makelog({{T0 + 60, 1000, 500}, {T0 + 180, 97000, 48500}, {T0 + 300, 193000, 48500}}) +
                logrecord(T0 + 600, "  Rx bytes unknown", "  Tx bytes         : 49000") +
                logprompt + logrecord({T0 + 900, 200000, 50000}) + logprompt +
                logrecord({T0 + 1020, 392000, 59600}) + logprompt +
                logrecord({T0 + 1140, 400000, 60000}).substr(0, 90));
        // A receive counter that wraps past 2^32, then one that restarts with the device.
        put("02 12026.log",
            makelog({{T1 + 60, 4294967000u, 100}, {T1 + 180, 9304, 200}, {T1 + 300, 5000, 300}}));
        // It shares its date with the log above, so the day list must show two files for
        // 02/01/2026, this one with null for its first and last record.
        put("02 12026-2.log", ""); // a second log of that day, empty
        // A long log that ends with 20 KB of console output after its last record.
        std::vector<LogPoll> many;
        // The last of the 200 records lies 199 * 120 = 23880 s after midnight, at 1767422280.
        // DaysOnRecord expects that time as the day's last record, so it has to be found in spite
        // of the output that follows it.
        for (std::uint32_t i = 0; i < 200; ++i)
            many.push_back({T0 + 2 * 86400 + i * 120, i * 1000, i * 10});
        std::string noise;
        // Whole lines are added until at least 20000 bytes stand behind the last record. A search
        // through a short block at the end of the file would meet no record at all there.
        while (noise.size() < 20000)
            noise += "\r\n[Save] bcc> show version\r\n";
        put("03 12026.log", makelog(many) + noise);
        // Across the program clock's April step: wall 01:58, 02:00 and 02:02 give markers
        // 01:58, 01:00 and 01:02.
        put("05 42026.log",
            makelog({{1775354280, 0, 0}, {1775350800, 9600, 0}, {1775350920, 19200, 0}}));
        // A summer day: the markers run an hour behind the real time.
        put("01 72026.log", makelog({{1782860460, 0, 0}, {1782860580, 960000, 480000}}));
        // The first record only sets the counters to measure from, so this log holds two records
        // but gives one poll: 9600 bytes received and 19200 sent in 120 s.
        put("varlout.dat", makelog({{A, 0, 0}, {A + 120, 9600, 19200}}));
        // Sum records of 01, 02, 04 and 06/01 (03 and 05/01 missing; 04/01 is two days
        // after 02/01, 06/01 was written an hour into its day).
        put("sumout.dat", makesumfile({{T0 + 86400 + 12, 1000000, 500000},
                                       {T0 + 2 * 86400 + 12, 7912000, 14324000},
                                       {T0 + 4 * 86400 + 15, 35560000, 14324000},
                                       {T0 + 5 * 86400 + 3600, 42472000, 14324000}}));
        // From here on come entries that the day list must leave out: a text file, a .log file
        // whose name is no day, a folder and a link.
        put("notes.txt", "not a log\r\n");
        put("x.log", "");
        std::filesystem::create_directories(logs + "/subdir");
        // A whole, readable log one level above the device's log folder. A request that got out of
        // that folder would be answered with its poll and status 200, so the refusals expected in
        // the tests cannot come from a missing or broken target.
        site.dir().write("logs/secret.log", makelog({{T0, 1, 1}, {T0 + 120, 2, 2}}));
        std::filesystem::create_symlink(site.dir().file("logs/secret.log"), logs + "/link.log");

        // This device differs from default in interval, bandwidth and log name, so an answer that
        // took default's settings or looked for varlout.dat would show. It is given no port, which
        // the settings view reports as null.
        std::string other = site.device("other", "qtime=60\nbandwidth=128000\nlogname=other.dat\n");
        // The first interval wraps: 296 bytes up to 2^32 and 15704 after it make 16000. The second
        // starts again at 5000, and together they give the 21000 bytes that Metrics expects.
        std::ofstream(other + "/other.dat", std::ios::binary)
            << makelog({{A, 4294967000u, 0}, {A + 60, 15704, 0}, {A + 120, 5000, 10}});
        // No settings are passed here; the views report 120 s and 64000 bit/s for this device.
        std::string empty = site.device("empty");
        std::ofstream(empty + "/varlout.dat", std::ios::binary) << "";
        // Not devices: a folder without plovix.cfg and one whose name is no label.
        site.dir().write("devs/lonely/dravik.cfg", "devname=x\n");
        // This folder does hold a plovix.cfg, so its name alone keeps it out of the device list.
        // Asked for by name it gets 400 for a bad label, while lonely, whose name is a proper
        // label, gets 404.
        std::filesystem::create_directories(site.dir().file("devs/.hidden"));
        site.dir().write("devs/.hidden/plovix.cfg", "");
    }
    // Declared before site, so the zone is set before the directory and its logs are made and is
    // held until after the directory is gone. Members are built in this order and destroyed in
    // reverse.
    Zone zone{"UTC"};
    ApiSiteDir site;
};

// One request and its whole answer. The body is compared byte for byte, so key order, decimals and
// null count; it is written here without the line end that closes every answer.
struct Case {
    const char *query;
    // The time the request is answered at, in real seconds. It decides the age and staleness of
    // the latest poll; cases whose answer does not depend on the clock pass 0.
    std::int64_t now;
    int status;
    const char *body;
};

// Uses the checks that carry on after a failure, so one wrong view does not hide the others. Each
// message names the query, since the line reported is the same for the whole table.
void expectall(const ApiSiteDir &site, const std::vector<Case> &cases) {
    for (const Case &c : cases) {
        ApiAnswer a = site.get(c.query, c.now);
        EXPECT_EQ(a.status, c.status) << c.query;
        EXPECT_EQ(a.body, std::string(c.body) + "\n") << c.query;
    }
}

// At 64000 bit/s the channel carries 8000 bytes a second, 960000 in 120 s, so 96000 bytes are a
// share of 10.00. The record without a receive counter is passed over, and the next one is
// measured from the record before it: 200000 - 193000 = 7000 bytes in 600 s. That is a gap, so it
// has bytes but no share and stays out of the average: (10 + 10 + 20) / 3 = 13.33. The record cut
// short gives no poll.
TEST_F(Views, PollsOfALog) {
    // In the July log the markers still read 23:01 and 23:03 on 30 June, as they run an hour
    // behind. The date must be 01/07/2026 all the same, so it cannot be taken from the marker's
    // own day.
    expectall(
        site,
        {
            {"view=polls&log=01+12026.log", 0, 200,
             R"({"device":"default","file":"01 12026.log","date":"01/01/2026","qtime":120,)"
             R"("bandwidth":64000,"polls":[)"
             R"({"time":1767225780,"marker":1767225780,"seconds":120,"rx":96000,"tx":48000,)"
             R"("rxshare":10.00,"txshare":5.00,"gap":false,"over":false},)"
             R"({"time":1767225900,"marker":1767225900,"seconds":120,"rx":96000,"tx":0,)"
             R"("rxshare":10.00,"txshare":0.00,"gap":false,"over":false},)"
             R"({"time":1767226500,"marker":1767226500,"seconds":600,"rx":7000,"tx":1500,)"
             R"("rxshare":null,"txshare":null,"gap":true,"over":false},)"
             R"({"time":1767226620,"marker":1767226620,"seconds":120,"rx":192000,"tx":9600,)"
             R"("rxshare":20.00,"txshare":1.00,"gap":false,"over":false}],)"
             R"("rx":{"max":20.00,"avg":13.33,"current":20.00},)"
             R"("tx":{"max":5.00,"avg":2.00,"current":1.00}})"},
            // 9304 after 4294967000 wrapped (9600 bytes); 5000 after 9304 is a restart.
            {"view=polls&log=02%2012026.log", 0, 200,
             R"({"device":"default","file":"02 12026.log","date":"02/01/2026","qtime":120,)"
             R"("bandwidth":64000,"polls":[)"
             R"({"time":1767312180,"marker":1767312180,"seconds":120,"rx":9600,"tx":100,)"
             R"("rxshare":1.00,"txshare":0.01,"gap":false,"over":false},)"
             R"({"time":1767312300,"marker":1767312300,"seconds":120,"rx":5000,"tx":100,)"
             R"("rxshare":0.52,"txshare":0.01,"gap":false,"over":false}],)"
             R"("rx":{"max":1.00,"avg":0.76,"current":0.52},)"
             R"("tx":{"max":0.01,"avg":0.01,"current":0.01}})"},
            {"view=polls&log=02+12026-2.log", 0, 200,
             R"({"device":"default","file":"02 12026-2.log","date":"02/01/2026","qtime":120,)"
             R"("bandwidth":64000,"polls":[],"rx":{"max":null,"avg":null,"current":null},)"
             R"("tx":{"max":null,"avg":null,"current":null}})"},
            // The April step: the marker falls back an hour, the real time goes on.
            {"view=polls&log=05+42026.log", 0, 200,
             R"({"device":"default","file":"05 42026.log","date":"05/04/2026","qtime":120,)"
             R"("bandwidth":64000,"polls":[)"
             R"({"time":1775354400,"marker":1775350800,"seconds":120,"rx":9600,"tx":0,)"
             R"("rxshare":1.00,"txshare":0.00,"gap":false,"over":false},)"
             R"({"time":1775354520,"marker":1775350920,"seconds":120,"rx":9600,"tx":0,)"
             R"("rxshare":1.00,"txshare":0.00,"gap":false,"over":false}],)"
             R"("rx":{"max":1.00,"avg":1.00,"current":1.00},)"
             R"("tx":{"max":0.00,"avg":0.00,"current":0.00}})"},
            {"view=polls&log=01+72026.log", 0, 200,
             R"({"device":"default","file":"01 72026.log","date":"01/07/2026","qtime":120,)"
             R"("bandwidth":64000,"polls":[)"
             R"({"time":1782864180,"marker":1782860580,"seconds":120,"rx":960000,"tx":480000,)"
             R"("rxshare":100.00,"txshare":50.00,"gap":false,"over":false}],)"
             R"("rx":{"max":100.00,"avg":100.00,"current":100.00},)"
             R"("tx":{"max":50.00,"avg":50.00,"current":50.00}})"},
            // The active log, also by default; its date is its first poll's.
            {"view=polls", 0, 200,
             R"({"device":"default","file":"varlout.dat","date":"11/01/2026","qtime":120,)"
             R"("bandwidth":64000,"polls":[)"
             R"({"time":1768093320,"marker":1768093320,"seconds":120,"rx":9600,"tx":19200,)"
             R"("rxshare":1.00,"txshare":2.00,"gap":false,"over":false}],)"
             R"("rx":{"max":1.00,"avg":1.00,"current":1.00},)"
             R"("tx":{"max":2.00,"avg":2.00,"current":2.00}})"},
            {"view=polls&log=active&device=empty", 0, 200,
             R"({"device":"empty","file":"varlout.dat","date":null,"qtime":120,)"
             R"("bandwidth":64000,"polls":[],"rx":{"max":null,"avg":null,"current":null},)"
             R"("tx":{"max":null,"avg":null,"current":null}})"},
        });
}

// The daily logs come in order of date, not of name: "01 72026.log" is July and stands last.
// Within one date the name decides, and "-2.log" comes before ".log" because the hyphen sorts
// before the dot. The active log is listed apart from them.
TEST_F(Views, DaysOnRecord) {
    // The records carry real time and marker side by side. On 05/04 the last marker, 1775350920,
    // is smaller than the first, 1775354280, though the real time has moved on by 240 s.
    expectall(site,
              {
                  {"view=days", 0, 200,
                   R"({"device":"default","active":{"file":"varlout.dat",)"
                   R"("first":{"time":1768093200,"marker":1768093200},)"
                   R"("last":{"time":1768093320,"marker":1768093320}},"daily":[)"
                   R"({"file":"01 12026.log","date":"01/01/2026",)"
                   R"("first":{"time":1767225660,"marker":1767225660},)"
                   R"("last":{"time":1767226620,"marker":1767226620}},)"
                   R"({"file":"02 12026-2.log","date":"02/01/2026","first":null,"last":null},)"
                   R"({"file":"02 12026.log","date":"02/01/2026",)"
                   R"("first":{"time":1767312060,"marker":1767312060},)"
                   R"("last":{"time":1767312300,"marker":1767312300}},)"
                   R"({"file":"03 12026.log","date":"03/01/2026",)"
                   R"("first":{"time":1767398400,"marker":1767398400},)"
                   R"("last":{"time":1767422280,"marker":1767422280}},)"
                   R"({"file":"05 42026.log","date":"05/04/2026",)"
                   R"("first":{"time":1775354280,"marker":1775354280},)"
                   R"("last":{"time":1775354520,"marker":1775350920}},)"
                   R"({"file":"01 72026.log","date":"01/07/2026",)"
                   R"("first":{"time":1782864060,"marker":1782860460},)"
                   R"("last":{"time":1782864180,"marker":1782860580}}],)"
                   R"("sum":[{"date":"01/01/2026"},{"date":"02/01/2026"},{"date":"04/01/2026"},)"
                   R"({"date":"06/01/2026"}]})"},
                  {"view=days&device=empty", 0, 200,
                   R"({"device":"empty","active":{"file":"varlout.dat","first":null,"last":null},)"
                   R"("daily":[],"sum":[]})"},
              });
}

// A sum record holds running counters, so a day's bytes are the difference from the record before.
// For 02/01 that is 7912000 - 1000000 = 6912000, or 1.00 percent of the 691200000 bytes the
// channel carries in a day. The record of 04/01 covers two days, so its 27648000 bytes are given
// as 13824000 a day. A record written seconds after midnight belongs to the day just ended; the
// one written at 01:00 belongs to its own day.
TEST_F(Views, SumDays) {
    // Used for two different cases. The 1st of January has a record but none before it to
    // subtract, so its figures are null and missing is false; 31/12, 03/01 and 05/01 have no
    // record, so missing is true.
    const char *nothing = R"("rx":null,"tx":null,"rxshare":null,"txshare":null,)";
    // The seven days end at the newest record, 06/01/2026, and not at the request's clock, which
    // is 0 here. Counting back from there reaches 31/12/2025, a day before the first record.
    std::string seven =
        std::string(R"({"device":"default","days":[)") + R"({"date":"31/12/2025",)" + nothing +
        R"("missing":true},)" + R"({"date":"01/01/2026",)" + nothing + R"("missing":false},)" +
        R"({"date":"02/01/2026","rx":6912000,"tx":13824000,)" +
        R"("rxshare":1.00,"txshare":2.00,"missing":false},)" + R"({"date":"03/01/2026",)" +
        nothing + R"("missing":true},)" + R"({"date":"04/01/2026","rx":13824000,"tx":0,)" +
        R"("rxshare":2.00,"txshare":0.00,"missing":false},)" + R"({"date":"05/01/2026",)" +
        nothing + R"("missing":true},)" + R"({"date":"06/01/2026","rx":6912000,"tx":0,)" +
        R"("rxshare":1.00,"txshare":0.00,"missing":false}]})";
    expectall(site, {
                        {"view=sumdays&days=7", 0, 200, seven.c_str()},
                        {"view=sumdays&days=1", 0, 200,
                         R"({"device":"default","days":[{"date":"06/01/2026","rx":6912000,)"
                         R"("tx":0,"rxshare":1.00,"txshare":0.00,"missing":false}]})"},
                        {"view=sumdays&device=empty", 0, 200, R"({"device":"empty","days":[]})"},
                    });
    // By default the last 31 days, the newest last.
    ApiAnswer a = site.get("view=sumdays");
    EXPECT_EQ(a.status, 200);
    // The first date in the answer must be this one: 25 days from 7 to 31 December and 6 in
    // January make the 31.
    EXPECT_EQ(a.body.find(R"({"date":"07/12/2025")"), a.body.find(R"({"date")"));
    // Cutting at the first date drops the opening with the device name and leaves the seven day
    // entries with the closing brackets, which is how the longer answer must end too.
    const std::string last7 = seven.substr(seven.find(R"({"date")")) + "\n";
    // Stops the test when the answer is too short, because the unsigned subtraction in the next
    // check would wrap and substr would throw.
    ASSERT_GT(a.body.size(), last7.size());
    EXPECT_EQ(a.body.substr(a.body.size() - last7.size()), last7);
}

// The last poll is at A + 120, so a request at A + 150 finds it 30 s old. The limit is three
// intervals and still counts as fresh: with qtime 120 an age of 360 is not stale and 361 is.
TEST_F(Views, LatestAndItsAge) {
    const std::string head = R"({"device":"default","time":1768093320,"marker":1768093320,"age":)";
    // The rate in kbps is bytes * 8 / seconds / 1000: 9600 bytes in 120 s give 0.64 and 19200 give
    // 1.28. The share of 9600 in the channel's 960000 bytes is 1.00.
    const std::string tail =
        R"(,"qtime":120,"bandwidth":64000,"seconds":120,"gap":false,"over":false,)"
        R"("rx":{"bytes":9600,"share":1.00,"kbps":0.64},"tx":{"bytes":19200,"share":2.00,)"
        R"("kbps":1.28}})";
    const std::string fresh = head + R"(30,"stale":false)" + tail;
    const std::string edge = head + R"(360,"stale":false)" + tail;
    const std::string old = head + R"(361,"stale":true)" + tail;
    // The table keeps bare pointers into fresh, edge and old, so these strings have to be named
    // variables that outlive the call.
    expectall(site, {
                        {"", A + 150, 200, fresh.c_str()},
                        {"view=latest&device=default", A + 480, 200, edge.c_str()},
                        {"view=latest", A + 481, 200, old.c_str()},
                        {"view=latest&device=empty", A, 200,
                         R"({"device":"empty","time":null,"marker":null,"age":null,)"
                         R"("stale":true,"qtime":120,"bandwidth":64000,"seconds":null,)"
                         R"("gap":null,"over":null,"rx":null,"tx":null})"},
                        // The restart: 5000 bytes in 60 s on a 128000 bit/s channel.
                        {"view=latest&device=other", A + 130, 200,
                         R"({"device":"other","time":1768093320,"marker":1768093320,"age":10,)"
                         R"("stale":false,"qtime":60,"bandwidth":128000,"seconds":60,)"
                         R"("gap":false,"over":false,"rx":{"bytes":5000,"share":0.52,"kbps":0.67},)"
                         R"("tx":{"bytes":10,"share":0.00,"kbps":0.00}})"},
                    });
}

// The devices come in order of name, and lonely and .hidden are absent. The settings view without
// a device answers for default, which is chosen by its name although there are three devices.
TEST_F(Views, DevicesAndSettings) {
    expectall(site, {
                        {"view=devices", 0, 200,
                         R"({"devices":[{"name":"default","report":"cgi-bin/default/plovix"},)"
                         R"({"name":"empty","report":"cgi-bin/empty/plovix"},)"
                         R"({"name":"other","report":"cgi-bin/other/plovix"}]})"},
                        {"view=settings", 0, 200,
                         R"({"device":"default","port":"wan/WAN01","qtime":120,)"
                         R"("bandwidth":64000,"report":"cgi-bin/default/plovix"})"},
                        {"view=settings&device=other", 0, 200,
                         R"({"device":"other","port":null,"qtime":60,"bandwidth":128000,)"
                         R"("report":"cgi-bin/other/plovix"})"},
                    });
}

// The empty device shows how missing polls are told: its byte totals are 0 and its poller is not
// current, but it has no line at all for the device counters or the time of the last poll, since a
// 0 there would read as a measured value.
TEST_F(Views, Metrics) {
    // default's totals count every day of its logs, each day's first interval from the
    // day before it included: the fixture's days are far apart and its counters jump, so
    // three of those intervals pass by the counter rule as wraps of nearly 2^32 bytes, and
    // the one into 02/01 (4294575000 bytes in a day) is over capacity and counts nowhere.
    const std::string all =
        R"(# HELP varlmon_rx_bytes_total Bytes received since the device's first record on record, by the counter rule, without intervals over the channel's capacity.
# TYPE varlmon_rx_bytes_total counter
varlmon_rx_bytes_total{device="default"} 12886078088
varlmon_rx_bytes_total{device="empty"} 0
varlmon_rx_bytes_total{device="other"} 21000
# HELP varlmon_tx_bytes_total Bytes sent since the device's first record on record, by the counter rule, without intervals over the channel's capacity.
# TYPE varlmon_tx_bytes_total counter
varlmon_tx_bytes_total{device="default"} 8590491102
varlmon_tx_bytes_total{device="empty"} 0
varlmon_tx_bytes_total{device="other"} 10
# HELP varlmon_rx_device_bytes The device's receive counter in the last whole poll.
# TYPE varlmon_rx_device_bytes gauge
varlmon_rx_device_bytes{device="default"} 9600
varlmon_rx_device_bytes{device="other"} 5000
# HELP varlmon_tx_device_bytes The device's transmit counter in the last whole poll.
# TYPE varlmon_tx_device_bytes gauge
varlmon_tx_device_bytes{device="default"} 19200
varlmon_tx_device_bytes{device="other"} 10
# HELP varlmon_last_poll_timestamp_seconds Real time of the last whole poll.
# TYPE varlmon_last_poll_timestamp_seconds gauge
varlmon_last_poll_timestamp_seconds{device="default"} 1768093320
varlmon_last_poll_timestamp_seconds{device="other"} 1768093320
# HELP varlmon_poll_interval_seconds The poll interval (qtime).
# TYPE varlmon_poll_interval_seconds gauge
varlmon_poll_interval_seconds{device="default"} 120
varlmon_poll_interval_seconds{device="empty"} 120
varlmon_poll_interval_seconds{device="other"} 60
# HELP varlmon_bandwidth_bytes_per_second What the channel carries a second (its bandwidth in bit/s over 8).
# TYPE varlmon_bandwidth_bytes_per_second gauge
varlmon_bandwidth_bytes_per_second{device="default"} 8000
varlmon_bandwidth_bytes_per_second{device="empty"} 8000
varlmon_bandwidth_bytes_per_second{device="other"} 16000
# HELP varlmon_poller_current 1 when the last whole poll is at most 3 poll intervals old, else 0.
# TYPE varlmon_poller_current gauge
varlmon_poller_current{device="default"} 1
varlmon_poller_current{device="empty"} 0
varlmon_poller_current{device="other"} 0
)";
    // 300 s after the last polls: current for qtime 120 (360 s), not for qtime 60.
    ApiAnswer a = site.get("view=metrics", A + 120 + 300);
    EXPECT_EQ(a.status, 200);
    // For default's received total, the intervals inside the logs add up to 1593400 bytes, the one
    // over the gap included. The April log and the active log are both measured from the 199000
    // that ends 03/01, and the July log from April's 19200, so the three wraps add 3 * 4294967296
    // - 417200. The sum is 12886078088. The step into 03/01, from 5000 to 0, is taken as a restart
    // and adds nothing.
    EXPECT_EQ(a.body, all);
    // A successful answer has no Status line, unlike the refusals in
    // BadRequestsStayInsideTheLogDirectory.
    EXPECT_EQ(a.headers, "Content-Type: text/plain; version=0.0.4; charset=utf-8\n"
                         "Cache-Control: no-store\n");
    // One device: its own lines only.
    a = site.get("view=metrics&device=other", A + 120 + 300);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body.find("device=\"default\""), std::string::npos);
    EXPECT_NE(a.body.find("varlmon_rx_bytes_total{device=\"other\"} 21000\n"), std::string::npos);
}

// Three kinds of refusal are kept apart: a query that cannot be decoded, a value whose form is not
// allowed (both 400), and a well-formed name that leads to nothing usable (404). Escapes are
// decoded before the form is judged, so %2e%2e is refused just as the plain dots are.
TEST_F(Views, BadRequestsStayInsideTheLogDirectory) {
    struct Bad {
        const char *query;
        int status;
        const char *error;
    };
    // The link exists and its target is a good log, yet the answer is the same as for a name that
    // is not there. The days value 0031 would be 31 as a number, but it is refused for its four
    // digits.
    const Bad cases[] = {
        {"view=polls&log=../secret.log", 400, "bad log file name"},
        {"view=polls&log=..%2fsecret.log", 400, "bad log file name"},
        {"view=polls&log=%2e%2e", 400, "bad log file name"},
        {"view=polls&log=..", 400, "bad log file name"},
        {"view=polls&log=.", 400, "bad log file name"},
        {"view=polls&log=", 400, "bad log file name"},
        {"view=polls&log=/etc/passwd", 400, "bad log file name"},
        {"view=polls&log=x%0a.log", 400, "bad log file name"},
        {"view=polls&log=%c3%a9.log", 400, "bad log file name"},
        {"view=polls&log=a%00b", 400, "bad escape in the query"},
        {"view=polls&log=%zz", 400, "bad escape in the query"},
        {"view=polls&log=x%2", 400, "bad escape in the query"},
        {"view=polls&log=link.log", 404, "no such log file"}, // a link out of the directory
        {"view=polls&log=subdir", 404, "no such log file"},
        {"view=polls&log=nothere.log", 404, "no such log file"},
        {"view=polls&device=..", 400, "bad device label"},
        {"view=polls&device=%2e%2e", 400, "bad device label"},
        {"view=days&device=other/..", 400, "bad device label"},
        {"view=days&device=.hidden", 400, "bad device label"},
        {"view=days&device=", 400, "bad device label"},
        {"view=days&device=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 400, "bad device label"},
        {"view=days&device=nosuch", 404, "no such device"},
        {"view=days&device=lonely", 404, "no such device"},
        {"view=metrics&device=..", 400, "bad device label"},
        {"view=metrics&device=nosuch", 404, "no such device"},
        {"view=sumdays&days=0", 400, "days must be 1 to 366"},
        {"view=sumdays&days=367", 400, "days must be 1 to 366"},
        {"view=sumdays&days=-1", 400, "days must be 1 to 366"},
        {"view=sumdays&days=3x", 400, "days must be 1 to 366"},
        {"view=sumdays&days=", 400, "days must be 1 to 366"},
        {"view=sumdays&days=0031", 400, "days must be 1 to 366"},
        // 20 digits: past a signed 64-bit integer, and 4 digits, one past the accepted length
        {"view=sumdays&days=99999999999999999999", 400, "days must be 1 to 366"},
        {"view=sumdays&days=1000", 400, "days must be 1 to 366"},
        {"view=sumdays&days=3%00", 400, "bad escape in the query"},
        {"view=nothing", 400, "unknown view"},
    };
    for (const Bad &c : cases) {
        ApiAnswer a = site.get(c.query);
        EXPECT_EQ(a.status, c.status) << c.query;
        EXPECT_EQ(a.body, std::string("{\"error\":\"") + c.error + "\"}\n") << c.query;
        // The table holds two statuses, 400 and 404; a case with another one needs its own status
        // line here.
        const char *status =
            c.status == 400 ? "Status: 400 Bad Request\n" : "Status: 404 Not Found\n";
        // The headers are compared whole, so an extra or reordered header fails as well. Errors
        // are sent as JSON even when the view asked for is the plain-text metrics.
        EXPECT_EQ(a.headers,
                  std::string(status) + "Content-Type: application/json\nCache-Control: no-store\n")
            << c.query;
    }
    // The longest label that is still one, and the largest number of days.
    EXPECT_EQ(site.get("view=sumdays&days=366").status, 200);
    // The 404 shows that this label passed the check of its form and that merely no such device
    // exists; a label too long gets 400 in the table above.
    EXPECT_EQ(site.get("view=days&device=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa").status, 404);
}

// Which device a request without device= gets.
TEST(ViewsDevice, TheOnlyOneOrDefault) {
    {
        // The two settings end differently, one with a bare line feed and one with a carriage
        // return before it, and the return must not turn up in the report address. The address
        // also names the device twice, and both places must be filled in.
        ApiSiteDir site("devices=devs\nreporturl=../@DEVICE@/report?d=@DEVICE@\r\n");
        site.device("solo");
        ApiAnswer a = site.get("view=settings");
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, R"({"device":"solo","port":null,"qtime":120,"bandwidth":64000,)"
                          R"("report":"../solo/report?d=solo"})"
                          "\n");
    }
    {
        // Neither device is called default and there are two of them, so a request that names none
        // is refused rather than answered for the first.
        ApiSiteDir site;
        site.device("a");
        site.device("b");
        ApiAnswer a = site.get("view=latest");
        EXPECT_EQ(a.status, 404);
        EXPECT_EQ(a.body, R"({"error":"several devices: name one"})"
                          "\n");
        // This test writes no log for b, and still the answer is 200: having no polls is a state
        // to report, not an error.
        EXPECT_EQ(site.get("view=latest&device=b").status, 200);
    }
    {
        ApiSiteDir site;
        EXPECT_EQ(site.get("view=latest").body, R"({"error":"no device"})"
                                                "\n");
        // With no devices the list is a valid, empty answer, while a view that needs a device
        // gives an error.
        EXPECT_EQ(site.get("view=devices").body, R"({"devices":[]})"
                                                 "\n");
    }
    {
        // No plovapi.cfg folder of that name at all.
        ApiSiteDir site("devices=nowhere/\n");
        // A devices folder that does not exist gets 404, the status also used where no device can
        // be chosen.
        EXPECT_EQ(site.get("view=latest").status, 404);
    }
}

} // namespace
