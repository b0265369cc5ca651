// The terminal under faults of the device, the disk and the operating system: a flood
// while the loop is held at the operator prompt, a device that hangs up, a disk that fills
// up, signals in the middle of a poll record.  Each case shows how the terminal ends (or
// that it keeps running) and that what it received before is on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>

#include "harden/fixtures.h"
#include "harden/harness.h"
#include "testutil/station.h"
#include "testutil/wholerecords.h"

using namespace harden;

namespace {

// The record of the first poll is whole in the log: marker, echo, both counter lines.
void firstrecordwhole(const std::string &log) {
    LogRecords r = readrecords(log);
    ASSERT_GE(r.complete, 1u) << log.substr(0, 600);
    // The marker continues the prompt's line, unless the device showed its prompt before
    // statistics mode came on: then the log starts with the marker itself.
    std::size_t marker = log.find("time=");
    EXPECT_TRUE(marker == 0 || log.compare(marker - 12, 12, "[Save] bcc> ") == 0)
        << "marker neither first nor after the prompt: " << log.substr(0, 200);
    for (unsigned char c : log)
        ASSERT_LT(c, 128) << "byte above 7 bits in the log";
}

} // namespace

// More than 16383 bytes arrive while the operator's command line holds the loop: the
// ring overflows, and once the command ends the terminal reports the overflow and shuts
// down normally (log-off sent, exit code 0) with the record logged before on disk.
TEST(TerminalFaults, FloodWhileHeldAtOperatorPrompt) {
    NEED_STATION();
    Station st;
    // After the answer to poll 1, a flood of 64-byte lines at 40000 bytes a second.
    st.config(0); // a poll in every new second
    ASSERT_TRUE(st.startdevice(
        {"--step", "1000,2000", "--flood", "2000000", "--flood-at", "1", "--flood-rate", "40000"}));
    st.startoperator();
    st.term->send("\r$stat on\r");
    ASSERT_TRUE(st.waitpolls(1));
    ASSERT_TRUE(st.waitout("flood 0000")) << st.term->out();
    st.term->send("$"); // the loop now waits for the command line
    long long before = written(st.device->pid());
    ASSERT_GE(before, 0);
    // Far more than the ring and the pseudo-terminal's buffers hold reaches the terminal.
    ASSERT_TRUE(waitfor([&] { return written(st.device->pid()) > before + 200000; }));
    st.term->send("\r");
    EXPECT_EQ(st.term->wait(), 0);
    EXPECT_TRUE(contains(st.term->err() + st.term->out(), "\nBuffer overflow error."))
        << st.term->err();
    EXPECT_FALSE(contains(st.term->err() + st.term->out(), "Program terminated"));
    EXPECT_TRUE(
        waitfor([&] { return contains(st.transcript(), "exit\r\n"); }, std::chrono::seconds(30)))
        << "no log-off after the overflow";
    firstrecordwhole(slurp(st.file("varlout.dat")));
    st.stopdevice();
}

// The device hangs up after the answer to poll 3 (the pseudo-terminal closes): the
// terminal ends on its own with exit code 0 and the three records are whole on disk.
TEST(TerminalFaults, DeviceHangsUp) {
    NEED_STATION();
    Station st;
    st.config(0); // a poll in every new second
    ASSERT_TRUE(st.startdevice({"--step", "1000,2000", "--hangup-at", "3"}));
    st.startoperator();
    st.term->send("\r$stat on\r");
    EXPECT_EQ(st.term->wait(), 0) << st.term->err();
    std::string log = slurp(st.file("varlout.dat"));
    LogRecords r = readrecords(log);
    EXPECT_EQ(r.complete, 3u) << log;
    // A poll that fell due just before the hang-up was noticed has its marker only.
    EXPECT_TRUE(r.markers == 3u || r.markers == 4u) << r.markers;
    for (std::size_t i = 1; i < r.rx.size(); ++i) {
        EXPECT_EQ(r.rx[i] - r.rx[i - 1], 1000u);
        EXPECT_EQ(r.tx[i] - r.tx[i - 1], 2000u);
    }
    firstrecordwhole(log);
    st.stopdevice();
}

// Signals in the middle of a poll record (the device is still sending after its answer
// to poll 1): SIGTERM, SIGINT and SIGHUP end with 255, SIGQUIT with 0 and its message;
// none sends the log-off, and everything the loop had taken in is on disk.
TEST(TerminalFaults, SignalsMidRecord) {
    NEED_STATION();
    struct Case {
        int sig;
        int code;
    } cases[] = {{SIGTERM, 255}, {SIGINT, 255}, {SIGHUP, 255}, {SIGQUIT, 0}};
    for (auto &c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        Station st;
        st.config(0); // a poll in every new second
        ASSERT_TRUE(st.startdevice({"--step", "1000,2000", "--flood", "1000000", "--flood-at", "1",
                                    "--flood-rate", "3000"}));
        st.startoperator();
        st.term->send("\r$stat on\r");
        ASSERT_TRUE(st.waitpolls(1));
        // Wait until the filler after the answer is arriving and being shown.
        ASSERT_TRUE(st.waitout("flood 00000003"));
        st.term->signal(c.sig);
        EXPECT_EQ(st.term->wait(), c.code);
        std::string all = st.term->out() + st.term->err();
        if (c.sig == SIGQUIT) {
            EXPECT_TRUE(contains(all, "\nCommunication not terminated.\n"));
        }
        EXPECT_FALSE(contains(all, "Program terminated"));
        EXPECT_FALSE(contains(st.transcript(), "exit\r"));
        std::string log = slurp(st.file("varlout.dat"));
        firstrecordwhole(log);
        // The filler the screen showed is in the log as well (lines the loop handled
        // before the signal).
        EXPECT_TRUE(contains(log, "flood 00000002 ")) << log.size();
        st.stopdevice();
    }
}

// The disk of the logs fills up while the device floods with statistics mode on: the
// terminal says so and keeps working (an operator command is still answered, ESC ends it
// normally), and the log holds what fitted, starting with the whole first record.
TEST(TerminalFaults, DiskFullWhileLogging) {
    NEED_STATION();
    TempDir mnt;
    SmallDisk smalldisk(mnt.path(), "size=64k");
    if (!smalldisk.mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here: " << smalldisk.error();
    Station st(mnt.path());
    st.config(0); // a poll in every new second
    ASSERT_TRUE(st.startdevice(
        {"--step", "1000,2000", "--flood", "150000", "--flood-at", "1", "--flood-rate", "10000"}));
    st.startoperator();
    st.term->send("\r$stat on\r");
    ASSERT_TRUE(st.waitpolls(1));
    // 2000 filler lines (128 KB) are twice what the disk holds.  The rate is ten times the
    // line rate, well inside what the terminal takes even on a busy machine, so the ring
    // does not overflow before the disk is full.
    ASSERT_TRUE(st.waitout("flood 00002000")) << "the flood did not come through";
    std::string all = st.term->out() + st.term->err();
    EXPECT_TRUE(contains(all, "No space left on device")) << "the terminal did not say so";
    st.term->send("$mode ?\r");
    EXPECT_TRUE(st.waitout("stat mode is on.\nquiet mode is off.\n")) << "no longer answers";
    st.term->send("\x1b");
    EXPECT_EQ(st.term->wait(), 0);
    EXPECT_TRUE(contains(st.term->err() + st.term->out(), "\nProgram terminated. Bye."));
    firstrecordwhole(slurp(st.file("varlout.dat")));
    st.stopdevice();
}

// The kept statistics log ends inside a record (the terminal before was killed, the power
// went): the real dravik starts on it, keeps every byte, closes the torn line with its
// line end and the cut line, and logs on.  The torn record gives no figure wherever the
// cut lies, the counter's digits included; the whole record before it and the new polls
// are read with their counters.
TEST(TerminalFaults, StartedOnALogTornInsideARecord) {
    NEED_STATION();
    // Today's records (TZ=UTC), so that the kept log is not rolled over at start-up.
    const std::uint32_t now = std::uint32_t(std::time(nullptr));
    const std::uint32_t t = std::max(now - 600, now - now % 86400);
    const Rec kept = {t, 5000, 7000}, torn = {t + 1, 6000, 9000};
    const std::string whole = prompt + record(kept), second = record(torn);
    const std::size_t tx = second.find("  Tx bytes");
    struct {
        const char *name;
        std::size_t cut;
    } cuts[] = {
        {"inside the transmit counter's digits", tx + 13},
        {"right behind the transmit line's colon", tx + 11},
        {"between the transmit line's CR and LF", second.find('\n', tx)},
        {"inside the receive counter", second.find("  Rx bytes") + 13},
        {"inside the marker", 8},
    };
    for (const auto &c : cuts) {
        SCOPED_TRACE(c.name);
        Station st;
        st.config(0);
        const std::string before = whole + second.substr(0, c.cut);
        std::ofstream(st.file("varlout.dat"), std::ios::binary) << before;
        ASSERT_TRUE(st.startdevice());
        st.startterminal();
        ASSERT_TRUE(waitfor([&] { return wholerecords(st.file("varlout.dat")).size() >= 3; }))
            << st.tail();
        st.term->signal(SIGTERM);
        st.term->wait();
        const std::string log = st.log();
        EXPECT_EQ(log.compare(0, before.size(), before), 0) << "the kept bytes were changed";
        EXPECT_EQ(log.compare(before.size(), 2 + std::strlen(reccutline) + 2,
                              std::string("\r\n") + reccutline + "\r\n"),
                  0)
            << log.substr(before.size(), 80);
        std::vector<PollRecord> recs = wholerecords(st.file("varlout.dat"));
        ASSERT_GE(recs.size(), 3u);
        EXPECT_EQ(recs[0].time, kept.time);
        EXPECT_EQ(recs[0].tx, kept.tx);
        for (std::size_t i = 1; i < recs.size(); ++i) {
            EXPECT_EQ(recs[i].rx, 1000000u + 1000u * i) << "record " << i;
            EXPECT_EQ(recs[i].tx, 500000u + 2000u * i) << "record " << i;
        }
        st.stopdevice();
    }
}
