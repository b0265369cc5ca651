// WinMain in this process, with a scripted device behind the serial interface and the
// keys on a pipe in place of standard input.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/termstatus.h"
#include "terminal/dravik.h"
#include "terminal/serial/memserial.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"
#include "terminal/session.h"
#include "terminal/signals.h"
#include "testutil/tempdir.h"
#include "testutil/wait.h"

using namespace std::chrono_literals;

namespace {

// A device that answers the relayed Enter with a scripted reply.
class ScriptedDevice : public SerialBackend {
  public:
    // Opens port 2 only, the port that SetUp writes to the settings file.
    int SetSerial(int Port, int, int, int, int) override { return Port == 2 ? 0 : -1; }
    void initserial() override { ringreset(); }
    int SerialOut(unsigned char x) override {
        sent += char(x);
        // Each CR brings the reply, so the one in the closing "exit\r\n" queues it again; the logs
        // compared below hold it once.
        if (x == '\r') {
            for (unsigned char c : reply)
                ringput(c);
            // Set after the whole reply is in the ring. A typist that sees replied and then an
            // empty ring thus knows that the loop has taken the reply, not that it is still to
            // come.
            replied = true;
        }
        return 0;
    }
    void i_disable() override {}
    void closeserial() override { closed = true; }

    std::string reply, sent;
    // Atomic because the loop's thread sets it and the typist's thread reads it.
    std::atomic<bool> replied{false};
    bool closed = false;
};

// Runs WinMain on a settings file in dir with keys on a pipe; standard output and error
// go to files.
class DravikMainLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        // The long query time keeps polls out of the tests: "stat on" sets the poll time to now,
        // so the first poll would be due 1000 s later.
        dir.write("dravik.cfg", "port=2\nqtime=1000\nlogname=varlout.dat\nsumname=sum.dat\n"
                                "logpath=" +
                                    dir.path() + "/\n");
        SError = 0;
    }
    // The back end in use, SError and the signal state belong to the process and would carry over
    // into the next test, while the device goes with the fixture.
    void TearDown() override {
        serialbackend(nullptr);
        SError = 0;
        sigclear();
    }
    // keys: written at once; later: written from another thread when ready() holds.
    int run(const std::string &keys, std::function<bool()> ready = nullptr,
            const std::string &later = "") {
        // The vector is spelled out to choose the overload that does the work. Without ready,
        // later is not used, so keys must themselves bring the loop to its end.
        if (!ready) return run(keys, std::vector<Step>{});
        return run(keys, std::vector<Step>{{ready, later}});
    }
    // A step of the typist: its keys are written once ready() holds (after the steps
    // before it).
    struct Step {
        std::function<bool()> ready;
        std::string keys;
    };
    int run(const std::string &keys, const std::vector<Step> &steps) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        EXPECT_EQ(write(fds[1], keys.data(), keys.size()), ssize_t(keys.size()));
        // Text still buffered from the test program would otherwise be written to out.txt and
        // err.txt after the switch.
        std::fflush(stdout);
        std::fflush(stderr);
        int savein = dup(0), saveout = dup(1), saveerr = dup(2);
        int out = open(dir.file("out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(dir.file("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fds[0], 0);
        dup2(out, 1);
        dup2(err, 2);
        // Descriptor 0 is now the pipe's only read end.
        close(fds[0]);
        close(out);
        close(err);
        std::thread typist([&] {
            // A step whose condition never comes still types its keys, so that the loop
            // ends and the test fails on what it checks.
            for (const Step &step : steps) {
                waitfor(step.ready);
                if (write(fds[1], step.keys.data(), step.keys.size()) < 0) return;
            }
        });
        // Built for each run, so the settings file is read as the test has just written it.
        Session s(dir.file("dravik.cfg"));
        s.serial = backend;
        s.start = start;
        int code = WinMain(s);
        // Joined before descriptor 0 is put back: with no read end left, a late write by the
        // typist would raise SIGPIPE.
        typist.join();
        close(fds[1]);
        // What WinMain left in the buffers has to reach the files before descriptors 1 and 2 point
        // elsewhere again.
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savein, 0);
        dup2(saveout, 1);
        dup2(saveerr, 2);
        close(savein);
        close(saveout);
        close(saveerr);
        return code;
    }
    std::string out() { return TempDir::read(dir.file("out.txt")); }
    std::string err() { return TempDir::read(dir.file("err.txt")); }

    TempDir dir;
    ScriptedDevice device;
    SerialBackend *backend = &device;
    StartMode start;
};

TEST_F(DravikMainLoop, HighBytesAreMaskedAndFFIsDropped) {
    // Masking with 0x7f turns 0x8d into CR (0x0d) and 0x9b into ESC (0x1b); 0xff would become 0x7f
    // but is dropped.
    device.reply = "a\x8d"
                   "b\x9b"
                   "c\xff"
                   "d\r\n[Save] bcc> ";
    // The first Enter ends the "$" command and the second is relayed to the device, which then
    // replies. ESC ends the session, so it is typed only when the ring has been emptied.
    int code = run(
        "$stat on\r\r", [&] { return device.replied && ringcount() == 0; }, "\x1b");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TempDir::read(dir.file("varlout.dat")), "a\rb\x1b"
                                                      "cd\r\n[Save] bcc> ");
    // On the console the CR before a line feed is gone, while the single CR after "a" stays; the
    // log keeps both.
    EXPECT_NE(out().find("stat on"
                         "a\rb\x1b"
                         "cd\n[Save] bcc> "),
              std::string::npos);
    EXPECT_EQ(err(), "\nProgram terminated. Bye.");
    // The relayed Enter, the ESC and the closing "exit"; the operator's command never goes to the
    // device.
    EXPECT_EQ(device.sent, "\r\x1b"
                           "exit\r\n");
    EXPECT_TRUE(device.closed);
}

TEST_F(DravikMainLoop, QuietModeHidesTheDeviceButNotTheLog) {
    device.reply = "answer\r\n";
    int code = run(
        "$stat on\r$quiet on\r\r", [&] { return device.replied && ringcount() == 0; }, "\x1b");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TempDir::read(dir.file("varlout.dat")), "answer\r\n");
    EXPECT_EQ(out().find("answer"), std::string::npos);
}

TEST_F(DravikMainLoop, RingOverflowEndsTheLoop) {
    // The reply is queued within one SerialOut call, before the loop can take a byte, so the ring
    // overflows. The loop ends by itself: no ESC is typed and none is sent.
    device.reply = std::string(20000, 'x');
    EXPECT_EQ(run("\r"), 0);
    EXPECT_EQ(err(), "\nBuffer overflow error.");
    EXPECT_EQ(device.sent, "\rexit\r\n");
}

TEST_F(DravikMainLoop, EscapeFromTheDeviceIsNotShown) {
    // Both sequences are dropped whole, parameters included, from the console and from the
    // statistics log, which leaves "here".
    device.reply = "\x1b[2J\x1b[10;5Hhere";
    int code = run(
        "$stat on\r\r", [&] { return device.replied && ringcount() == 0; }, "\x1b");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TempDir::read(dir.file("varlout.dat")), "here");
    std::string o = out();
    EXPECT_EQ(o.find('\x1b'), std::string::npos);
    EXPECT_NE(o.find("stat onhere"), std::string::npos);
}

// An operator command holds the loop: what was logged before it is on the disk while the
// command line waits for its keys.
TEST_F(DravikMainLoop, LogIsWrittenBeforeAnOperatorCommandHoldsTheLoop) {
    device.reply = "answer\r\n[Save] bcc> ";
    const std::string log = dir.file("varlout.dat");
    // Set in the typist's thread and read after run() has joined it. It stays false if the wait
    // for the log runs out, though the later keys are still typed.
    bool ondisk = false;
    int code =
        run("$stat on\r\r",
            {{[&] { return device.replied && ringcount() == 0; }, "$"},
             {[&] { return ondisk = TempDir::read(log) == "answer\r\n[Save] bcc> "; }, "mode ?\r"},
             {[&] { return out().find("quiet mode is off.") != std::string::npos; }, "\x1b"}});
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(ondisk) << TempDir::read(log);
    EXPECT_NE(out().find("stat mode is on."), std::string::npos);
}

// The command key through the pipe, each row a run against the in-memory back end: what
// the device gets (a BREAK recorded where it came among the bytes), what the console says.
TEST_F(DravikMainLoop, CommandKeys) {
    MemSerial mem;
    backend = &mem;
    // breaks holds how many bytes had been sent when a BREAK came: after "a" that is 1. The
    // closing ESC goes to the device before "exit", also when Ctrl-T q ends the session, and the z
    // typed after the q is not sent. With cmdkey=^A, 0x14 is a plain byte and comes first in sent.
    struct {
        const char *name;
        std::string keys;
        std::string cfgextra;
        std::string sent;
        std::vector<std::size_t> breaks;
        const char *says; // on standard output, or ""
    } rows[] = {
        {"BREAK",
         "a\x14"
         "b\x1b",
         "",
         "a\x1b"
         "exit\r\n",
         {1},
         "\nBREAK sent\n"},
        {"Ctrl-C",
         "\x14"
         "c\x1b",
         "",
         "\x03\x1b"
         "exit\r\n",
         {},
         ""},
        {"ESC, the session goes on",
         "\x14"
         "ex\x1b",
         "",
         "\x1bx\x1b"
         "exit\r\n",
         {},
         ""},
        {"the command key twice",
         "\x14\x14\x1b",
         "",
         "\x14\x1b"
         "exit\r\n",
         {},
         ""},
        {"q ends as ESC does",
         "\x14qz",
         "",
         "\x1b"
         "exit\r\n",
         {},
         ""},
        {"ESC after the command key: a key sequence dropped whole",
         "\x14\x1b[Ay\x1b",
         "",
         "y\x1b"
         "exit\r\n",
         {},
         ""},
        {"another key",
         "\x14z\x1b",
         "",
         "\x1b"
         "exit\r\n",
         {},
         "\nCtrl-T z: no such command key (Ctrl-T ? lists them)\n"},
        {"the list",
         "\x14?\x1b",
         "",
         "\x1b"
         "exit\r\n",
         {},
         "\nCommand keys (Ctrl-T, then one key):\n"},
        {"the status",
         "$stat on\r\x14s\x1b",
         "",
         "\x1b"
         "exit\r\n",
         {},
         "\nstate: polling\n  serial line: /dev/mem2, 9600 8N1\n"
         "  statistics mode: on, every 1000 s, 0 polls so far\n"},
        {"cmdkey=^A",
         "\x14\x01"
         "b\x01\x01\x1b",
         "cmdkey=^A\n",
         "\x14\x01\x1b"
         "exit\r\n",
         {1},
         "\nBREAK sent\n"},
    };
    // Read once before the loop, so each row adds its extra line to the original settings and not
    // to those of the row before.
    const std::string cfg = TempDir::read(dir.file("dravik.cfg"));
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        dir.write("dravik.cfg", cfg + r.cfgextra);
        // One back end serves all the rows, so its records are emptied before each run.
        mem.sent.clear();
        mem.breaks.clear();
        EXPECT_EQ(run(r.keys), 0);
        EXPECT_EQ(mem.sent, r.sent);
        EXPECT_EQ(mem.breaks, r.breaks);
        EXPECT_EQ(err(), "\nProgram terminated. Bye.");
        if (*r.says) {
            EXPECT_NE(out().find(r.says), std::string::npos) << out();
        }
    }
}

TEST_F(DravikMainLoop, BreakThatCannotBeSentIsSaid) {
    MemSerial mem;
    backend = &mem;
    // The BREAK fails and is not recorded; the operator is told, and the session still ends with
    // 0.
    mem.outfails = true;
    EXPECT_EQ(run("\x14"
                  "b\x1b"),
              0);
    EXPECT_TRUE(mem.breaks.empty());
    EXPECT_NE(out().find("\nBREAK not sent\n"), std::string::npos) << out();
}

// The session log holds what the console showed, from the start page to the shut-down,
// standard output and the error stream in their order, CR dropped.
TEST_F(DravikMainLoop, SessionLogIsWhatWasShown) {
    start.log = dir.file("session.log");
    device.reply = "line one\r\nline two\r\n[Save] bcc> ";
    // "bad" less two characters is "b", and the d makes it "bd", an undefined command. The last
    // Enter is the one relayed to the device.
    int code = run(
        "$mode ?\r$bad\b\bd\r\r", [&] { return device.replied && ringcount() == 0; }, "\x1b");
    EXPECT_EQ(code, 0);
    // Joining the two files gives the order in which the text was shown, as the error stream gets
    // only the closing message.
    std::string shown = out() + err();
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] == '\r') continue;
        // What Backspace erased on the screen is not text.
        if (shown.compare(i, 3, "\b \b") == 0) {
            // Takes back the erased character; i += 2 and the loop's own step pass over the three
            // bytes. The echo of "bad", two erasures and "d" thus folds to "bd".
            text.pop_back();
            i += 2;
            continue;
        }
        text += shown[i];
    }
    EXPECT_EQ(TempDir::read(start.log), text);
    EXPECT_NE(text.find("bd - undefined user command."), std::string::npos) << text;
    EXPECT_NE(text.find("line one\nline two\n[Save] bcc> "), std::string::npos) << text;
}

TEST_F(DravikMainLoop, UnopenableSessionLogIsSaidAndTheSessionRuns) {
    start.log = dir.file("no/such/dir/session.log");
    EXPECT_EQ(run("$mode ?\r\x1b"), 0);
    // rfind from position 0 matches only at the start, so the message must come before everything
    // else on the console.
    EXPECT_EQ(
        out().rfind("session log " + start.log + ": No such file or directory; not logging\n", 0),
        0u)
        << out();
    EXPECT_NE(out().find("quiet mode is off."), std::string::npos);
}

TEST_F(DravikMainLoop, SessionLogKeepsWhatQuietModeHides) {
    start.log = dir.file("session.log");
    device.reply = "hidden answer\r\n";
    int code = run(
        "$quiet on\r\r", [&] { return device.replied && ringcount() == 0; }, "\x1b");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out().find("hidden answer"), std::string::npos);
    // The answer follows the echo directly because "quiet on" prints nothing and no line end of
    // its own.
    EXPECT_NE(TempDir::read(start.log).find("quiet on"
                                            "hidden answer\n"),
              std::string::npos)
        << TempDir::read(start.log);
}

// Timestamps go before each line on the console and in the session log, never into the
// statistics log.
TEST_F(DravikMainLoop, TimestampsStayOutOfTheStatisticsLog) {
    start.timestamps = true;
    start.log = dir.file("session.log");
    device.reply = "answer\r\n[Save] bcc> ";
    int code = run(
        "$stat on\r\r", [&] { return device.replied && ringcount() == 0; }, "\x1b");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TempDir::read(dir.file("varlout.dat")), "answer\r\n[Save] bcc> ");
    // Local date and time with milliseconds and the offset from UTC, then a blank and the line's
    // text.
    const std::regex stamped(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d .*)");
    for (const std::string &text : {out(), TempDir::read(start.log)}) {
        std::size_t lines = 0;
        for (std::size_t s = 0, p; s < text.size(); s = p + 1) {
            p = text.find('\n', s);
            // The last line may have no line end; p is then the size of the text, and s = p + 1
            // ends the loop.
            if (p == std::string::npos) p = text.size();
            std::string l = text.substr(s, p - s);
            // Empty lines are left out of the check and of the count.
            if (l.empty() || l == "\r") continue;
            EXPECT_TRUE(std::regex_match(l, stamped)) << l;
            ++lines;
        }
        // Guards against a pass on nothing: an empty text would satisfy the loop above.
        EXPECT_GT(lines, 15u);
    }
}

} // namespace

namespace {

// The status file follows the operator's statistics mode, and says when the session ends.
TEST_F(DravikMainLoop, StatusFileFollowsStatisticsMode) {
    device.reply = "\r\n[Save] bcc> ";
    std::vector<std::string> seen;
    // Gives an empty string while no status file can be read, which equals none of the awaited
    // names.
    auto state = [&] {
        auto s = readtermstatus(dir.file(termstatusname));
        return s ? std::string(termstatename(s->state)) : std::string();
    };
    auto reaches = [&](const char *want) {
        // want is copied since the returned function outlives this call. A state is noted only
        // when it is reached, so a step whose wait ran out is missing from seen.
        return [&, want] {
            if (state() != want) return false;
            seen.push_back(want);
            return true;
        };
    };
    // Each step waits for the state that the keys before it bring about. The second "statistics
    // off" is looked for only after "polling", so it cannot be the first one seen again.
    int code = run("", {{reaches("statistics off"), "$stat on\r"},
                        {reaches("polling"), "$stat off\r"},
                        {reaches("statistics off"), "\x1b"}});
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"statistics off", "polling", "statistics off"}));
    // Read after WinMain has returned: the file stays behind with the last state.
    EXPECT_EQ(state(), "ending");
}

} // namespace
