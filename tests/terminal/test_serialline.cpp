// dravik against devsim on a pseudo-terminal, for what happens on the serial line around
// the polls: key sequences from the keyboard, a device that hangs up with bytes still in
// the receive ring, a device that goes away and comes back (headless statistics mode),
// and an operator typing when a poll falls due.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/file.h>
#include <vector>

#include "testutil/station.h"

using namespace std::chrono_literals;

namespace {

void writecfg(const TempDir &dir, const std::string &device, int qtime) {
    dir.write("dravik.cfg", "port=2\r\ncom2=" + device +
                                "\r\nlogname=varlout.dat\r\nsumname=sumout.dat\r\n"
                                "devname=wan/WAN01\r\nqtime=" +
                                std::to_string(qtime) + "\r\n");
}

// The poll records of a log, read strictly: every marker line is followed by the echo of
// the poll command and the two counter lines where they belong, and no line of a record
// holds the text foreign (the echo of keys that must not be typed into an answer).
struct Records {
    std::size_t markers = 0;
    std::vector<unsigned long> rx, tx; // counters of the whole records, in order
};

Records records(const std::string &log, const std::string &foreign = "") {
    std::vector<std::string> l;
    std::size_t start = 0;
    for (std::size_t p; (p = log.find("\r\n", start)) != std::string::npos; start = p + 2)
        l.push_back(log.substr(start, p - start));
    l.push_back(log.substr(start));
    static const std::regex marker("^(\\[Save\\] bcc> )?time=[0-9]+$");
    static const std::regex rxline("^  Bytes received: +([0-9]+)$");
    static const std::regex txline("^  Bytes transmitted: +([0-9]+)$");
    Records r;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i].find("time=") == std::string::npos) continue;
        ++r.markers;
        EXPECT_TRUE(std::regex_match(l[i], marker)) << "line " << i << ": " << l[i];
        if (i + 11 >= l.size()) break; // the last record may be cut off by the end
        EXPECT_EQ(l[i + 1], "sh dev wan/WAN01") << "line " << i + 1;
        for (std::size_t k = 2; k <= 10 && !foreign.empty(); ++k)
            EXPECT_EQ(l[i + k].find(foreign), std::string::npos)
                << "line " << i + k << ": " << l[i + k];
        std::smatch m;
        if (std::regex_match(l[i + 4], m, rxline)) r.rx.push_back(std::stoul(m[1]));
        if (std::regex_match(l[i + 10], m, txline)) r.tx.push_back(std::stoul(m[1]));
        EXPECT_TRUE(std::regex_match(l[i + 4], rxline)) << "line " << i + 4 << ": " << l[i + 4];
        EXPECT_TRUE(std::regex_match(l[i + 10], txline)) << "line " << i + 10 << ": " << l[i + 10];
    }
    return r;
}

// Counters that grow by the device's fixed step from record to record.
void expectsteps(const Records &r, unsigned long rxstep, unsigned long txstep) {
    for (std::size_t i = 1; i < r.rx.size(); ++i)
        EXPECT_EQ(r.rx[i] - r.rx[i - 1], rxstep) << "record " << i;
    for (std::size_t i = 1; i < r.tx.size(); ++i)
        EXPECT_EQ(r.tx[i] - r.tx[i - 1], txstep) << "record " << i;
}

// dravik with a command line and its keys on a pipe (or none), output into files in dir.
std::unique_ptr<Process> startdravik(const TempDir &dir, const std::vector<std::string> &args,
                                     bool keys = true) {
    std::vector<std::string> argv{bin("dravik")};
    argv.insert(argv.end(), args.begin(), args.end());
    Command c =
        Command(argv).in(dir.path()).tofiles(dir.file("dravik.out"), dir.file("dravik.err"));
    if (!keys) c.nokeys();
    return std::make_unique<Process>(c);
}

std::string out(const TempDir &dir) {
    return TempDir::read(dir.file("dravik.out"));
}

bool says(const TempDir &dir, const std::string &text) {
    return out(dir).find(text) != std::string::npos;
}

// Cursor and function keys typed on the pipe go to the device whole and the session goes
// on; a lone ESC ends it with the usual shut-down.
TEST(SerialLine, KeySequencesFromThePipe) {
    TempDir dir;
    Devsim dev(dir);
    writecfg(dir, dev.slave(), 1000);
    Dravik dr(dir);
    ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
    dr.type("\r");
    ASSERT_TRUE(waitfor([&] { return dr.saidout("[Save] bcc> "); }));
    const std::string keys = "\x1b[A\x1b[B\x1bOP\x1b[H\x1b[1~";
    dr.type(keys + "sh ver\r");
    ASSERT_TRUE(waitfor([&] { return dev.received().find("sh ver\r") != std::string::npos; }));
    EXPECT_EQ(dev.received(), "\r" + keys + "sh ver\r");
    dr.type("$mode ?\r");
    ASSERT_TRUE(waitfor([&] { return dr.saidout("quiet mode is off."); }));
    EXPECT_TRUE(dr.running());
    dr.type("\x1b");
    EXPECT_EQ(dr.wait(), 0);
    EXPECT_EQ(dr.err(), "\nProgram terminated. Bye.");
    const std::string all = "\r" + keys + "sh ver\r\x1b" + "exit\r\n";
    EXPECT_TRUE(waitfor([&] { return dev.received().size() >= all.size(); }, 30s));
    EXPECT_EQ(dev.received(), all);
}

// The device floods and hangs up while the operator's command line holds the loop: the
// bytes wait in the receive ring, and the terminal shows and logs every one of them
// before it ends.  devsim hangs up only once the terminal has read all it sent (the
// kernel drops unread input at a hang-up).
TEST(SerialLine, HangUpKeepsEveryReceivedByte) {
    TempDir dir;
    const long lines = 250; // 16000 bytes
    Devsim dev(dir, {"--flood", std::to_string(lines * 64), "--flood-at", "1", "--flood-rate",
                     "4000", "--hangup-at", "1"});
    writecfg(dir, dev.slave(), 1000);
    Dravik dr(dir);
    ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
    dr.type("\r$stat on\r");
    ASSERT_TRUE(waitfor([&] { return dr.saidout("stat on"); }));
    dr.type("sh dev wan/WAN01\r"); // the operator's own poll: the flood follows its answer
    ASSERT_TRUE(waitfor([&] { return dr.saidout("flood 00000001"); })) << dr.out();
    dr.type("$");
    ASSERT_TRUE(waitfor([&] { return !dev.running(); }, 60s)) << "no hang-up";
    // Lines still in the ring at the hang-up (about 250 on a quick machine).
    EXPECT_LT(count(dr.out(), "flood "), std::size_t(lines)) << "the loop was not held";
    dr.type("\r");
    EXPECT_EQ(dr.wait(), 0);
    EXPECT_EQ(dr.err(), "\nUnknown error, SError = 2");
    std::string log = TempDir::read(dir.file("varlout.dat"));
    std::string screen = dr.out();
    for (long i = 1; i <= lines; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "flood %08ld ", i);
        ASSERT_NE(log.find(line), std::string::npos) << line << " is not in the log";
        ASSERT_NE(screen.find(line), std::string::npos) << line << " was not shown";
    }
    EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << "the last flood line is cut";
}

// Headless statistics mode: the device hangs up after poll 2 and comes back on the same
// path 3 s later.  dravik says so both times, sends Enter and polls on; every record is
// whole and the device's counters go on from record to record.
TEST(SerialLine, ReconnectAfterAHangUp) {
    TempDir dir;
    std::string link = dir.file("ttyVARL");
    Devsim dev(
        dir, {"--link", link, "--step", "1000,2000", "--hangup-at", "2", "--return-after", "3000"});
    writecfg(dir, link, 1);
    auto dr = startdravik(dir, {"--stat", "--config", dir.file("dravik.cfg")}, false);
    ASSERT_TRUE(waitfor([&] { return says(dir, "device " + link + " gone, waiting\n"); }))
        << out(dir);
    ASSERT_TRUE(waitfor([&] { return says(dir, "device back, polling\n"); })) << out(dir);
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev wan/WAN01\r\n") >= 4; }));
    std::size_t polls = count(dev.received(), "sh dev wan/WAN01\r\n");
    ASSERT_TRUE(waitfor([&] { return count(out(dir), "Bytes transmitted:") >= polls; }));
    dr->signal(SIGTERM);
    EXPECT_EQ(dr->wait(), 255);

    std::string log = TempDir::read(dir.file("varlout.dat"));
    Records r = records(log);
    // The transcript may lag behind dravik's end; a poll that fell due as the device went
    // has its marker but no command.
    waitfor([&] { return count(dev.received(), "sh dev wan/WAN01\r\n") >= r.markers; }, 10s);
    std::string received = dev.received();
    std::size_t sent = count(received, "sh dev wan/WAN01\r\n");
    EXPECT_TRUE(r.markers == sent || r.markers == sent + 1) << r.markers << " markers, " << sent;
    EXPECT_EQ(received.rfind("\r", 0), 0u);
    // Enter after the return, before the next poll.
    EXPECT_NE(received.find("sh dev wan/WAN01\r\n\rsh dev wan/WAN01\r\n"), std::string::npos)
        << received;
    EXPECT_GE(r.rx.size(), polls);
    expectsteps(r, 1000, 2000);
    std::string screen = out(dir);
    EXPECT_LT(screen.find(" gone, waiting"), screen.find("device back, polling"));
}

// Headless statistics mode with the device not there at start: dravik waits for it, and
// the loop runs on meanwhile (an operator command is answered).
TEST(SerialLine, DeviceAbsentAtStartIsWaitedFor) {
    TempDir dir;
    std::string link = dir.file("ttyVARL");
    writecfg(dir, link, 1);
    auto dr = startdravik(dir, {"--stat", "--config", dir.file("dravik.cfg")});
    ASSERT_TRUE(waitfor([&] { return says(dir, "device " + link + " absent, waiting\n"); }))
        << out(dir);
    dr->send("$mode ?\r");
    ASSERT_TRUE(waitfor([&] { return says(dir, "stat mode is on.\n"); })) << out(dir);
    EXPECT_TRUE(dr->running());
    Devsim dev(dir, {"--link", link, "--step", "1000,2000"});
    ASSERT_TRUE(waitfor([&] { return says(dir, "device back, polling\n"); })) << out(dir);
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev wan/WAN01\r\n") >= 2; }));
    dr->signal(SIGTERM);
    EXPECT_EQ(dr->wait(), 255);
    EXPECT_EQ(dev.received().rfind("\r", 0), 0u) << "Enter first";
    EXPECT_EQ(out(dir).find("Port setting error."), std::string::npos);
}

// Headless statistics mode waits only for a device that is not there; every other
// refusal ends with 99 as without it.
TEST(SerialLine, StatModeEndsOnOtherRefusals) {
    TempDir devdir;
    Devsim dev(devdir);
    int holder = open(dev.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    struct {
        const char *name;
        std::string device, reason;
    } rows[] = {
        {"in use", dev.slave(), dev.slave() + ": in use by another program"},
        {"not a tty", "/dev/null", "/dev/null: not a serial device"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        writecfg(dir, r.device, 1);
        auto dr = startdravik(dir, {"--stat", "--config", dir.file("dravik.cfg")}, false);
        EXPECT_EQ(dr->wait(), 99);
        EXPECT_NE(out(dir).find("\nPort setting error.\n" + r.reason), std::string::npos)
            << out(dir);
    }
    close(holder);
}

// The operator has half typed a line when a poll falls due: the poll waits qtime / 2,
// then kills the line; the device gets the line-kill key before the poll command, never
// the operator's keys and the command as one line, and every record is whole; the line
// is typed again after the answer.  Keys typed
// while a (slow) answer arrives are held until it is over.
TEST(SerialLine, PollKeepsOffTheOperatorsLine) {
    TempDir dir;
    Devsim dev(dir, {"--step", "1000,2000", "--slow-answer", "1500"});
    writecfg(dir, dev.slave(), 4);
    Dravik dr(dir);
    ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
    dr.type("\r$stat on\r");
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev wan/WAN01\r\n") >= 1; }));
    // During the slow answer to poll 1: held, then sent after it.
    dr.type("QQ");
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "Bytes transmitted:") >= 1; }));
    ASSERT_TRUE(waitfor([&] {
        return dev.received().find("sh dev wan/WAN01\r\nQQ") != std::string::npos;
    })) << dev.received();
    dr.type(" ver");
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev wan/WAN01\r\n") >= 2; }, 60s));
    EXPECT_NE(dev.received().find("sh dev wan/WAN01\r\nQQ ver\x15sh dev wan/WAN01\r\n"),
              std::string::npos)
        << dev.received();
    // After the answer the killed line is typed again, once, and the console says so.
    EXPECT_TRUE(waitfor([&] {
        return dev.received().find("QQ ver\x15sh dev wan/WAN01\r\nQQ ver") != std::string::npos;
    })) << dev.received();
    EXPECT_EQ(count(dr.out(), "A poll is due: your line is cleared and typed again after the "
                              "answer.\n"),
              1u)
        << dr.out();
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "Carrier losses:") >= 2; }));
    dr.type("\x1b");
    EXPECT_EQ(dr.wait(), 0);
    std::string log = TempDir::read(dir.file("varlout.dat"));
    Records r = records(log, "QQ");
    EXPECT_TRUE(
        waitfor([&] { return count(dev.received(), "sh dev wan/WAN01\r\n") == r.markers; }, 30s));
    EXPECT_GE(r.rx.size(), 2u) << log;
    expectsteps(r, 1000, 2000);
}

} // namespace
