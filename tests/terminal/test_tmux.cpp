// dravik in a real terminal: a tmux pane, driven with send-keys and read with
// capture-pane, against devsim on a pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "testutil/station.h"

using namespace std::chrono_literals;

namespace {

class Tmux {
  public:
    // history: the lines the pane keeps in its history.
    explicit Tmux(const TempDir &dir, int history = 0) : dir_(dir), sock_(dir.file("tmux.sock")) {
        dir.write("tmux.conf", "set -g remain-on-exit on\nset -g default-terminal screen\n"
                               "set -g history-limit " +
                                   std::to_string(history) + "\n");
    }
    ~Tmux() { run({"kill-server"}); }
    // Runs one tmux command on this test's own server; returns its standard output.
    std::string run(std::vector<std::string> args) {
        std::vector<std::string> argv{"/usr/bin/tmux", "-S", sock_, "-f", dir_.file("tmux.conf")};
        argv.insert(argv.end(), args.begin(), args.end());
        Process p(Command(argv)
                      .in(dir_.path())
                      .nokeys()
                      .tofiles(dir_.file("tmux.out"), dir_.file("tmux.err")));
        p.wait(30s);
        return TempDir::read(dir_.file("tmux.out"));
    }
    // Starts the session "s", x columns by y rows, running command in the test's
    // directory; the command's exit status goes to status.txt there.
    void start(const std::string &command, int x = 100, int y = 30) {
        run({"new-session", "-d", "-s", "s", "-x", std::to_string(x), "-y", std::to_string(y), "-c",
             dir_.path(), command + "; echo $? > status.txt"});
    }
    std::string screen() { return run({"capture-pane", "-p", "-t", "s"}); }
    // The pane's history and screen.
    std::string all() { return run({"capture-pane", "-p", "-t", "s", "-S", "-", "-E", "-"}); }
    bool shows(const std::string &s) { return screen().find(s) != std::string::npos; }
    void keys(const std::string &literal) { run({"send-keys", "-t", "s", "-l", literal}); }
    void key(const std::string &name) { run({"send-keys", "-t", "s", name}); }

  private:
    const TempDir &dir_;
    std::string sock_;
};

// dravik's settings for device with the poll interval qtime.
void writecfg(const TempDir &dir, const std::string &device, int qtime) {
    dir.write("dravik.cfg", "port=2\ncom2=" + device +
                                "\nlogname=varlout.dat\nsumname=sumout.dat\ndevname=wan/WAN01\n"
                                "qtime=" +
                                std::to_string(qtime) + "\n");
}

TEST(DravikTmux, SessionInTmux) {
    if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    Devsim dev(dir);
    ASSERT_FALSE(dev.slave().empty());
    writecfg(dir, dev.slave(), 1);
    Tmux tmux(dir);
    tmux.start(bin("dravik"));
    ASSERT_TRUE(waitfor([&] { return tmux.shows("Waiting for Enter key to BCC mode ..."); }));
    std::string page = tmux.screen();
    EXPECT_NE(page.find("Program Parameters:"), std::string::npos) << page;
    EXPECT_NE(page.find("  Query loop time: 1"), std::string::npos) << page;
    EXPECT_NE(page.find("  $help - this page."), std::string::npos) << page;

    tmux.key("Enter");
    ASSERT_TRUE(waitfor([&] { return tmux.shows("[Save] bcc>"); })) << tmux.screen();
    tmux.keys("$stat on");
    tmux.key("Enter");
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev wan/WAN01\r\n") >= 2; }));
    ASSERT_TRUE(waitfor([&] { return tmux.shows("Bytes transmitted:"); })) << tmux.screen();

    tmux.keys("$mode ?");
    tmux.key("Enter");
    ASSERT_TRUE(waitfor([&] { return tmux.shows("stat mode is on."); })) << tmux.screen();

    tmux.keys("$quiet on");
    tmux.key("Enter");
    tmux.keys("$mode ?");
    tmux.key("Enter");
    ASSERT_TRUE(waitfor([&] { return tmux.shows("quiet mode is on."); })) << tmux.screen();
    std::size_t polls = count(dev.received(), "sh dev");
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev") >= polls + 2; }));
    std::string quiet = tmux.screen();
    std::size_t at = quiet.rfind("quiet mode is on.");
    ASSERT_NE(at, std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("Bytes received", at), std::string::npos) << quiet;

    tmux.keys("$nosuch");
    tmux.key("Enter");
    ASSERT_TRUE(waitfor([&] { return tmux.shows("nosuch - undefined user command."); }))
        << tmux.screen();

    tmux.key("Escape");
    // The pane's shell writes dravik's exit code once dravik has ended (and all its output
    // is in the pane).
    ASSERT_TRUE(waitfor([&] { return filehas(dir.file("status.txt"), "\n"); }));
    EXPECT_EQ(TempDir::read(dir.file("status.txt")), "0\n");
    std::string last = tmux.screen();
    EXPECT_NE(last.find("Program terminated. Bye."), std::string::npos) << last;
    EXPECT_NE(last.find("[dravik: session ended]"), std::string::npos) << last;

    // devsim may take the log-off a moment after dravik has ended.
    EXPECT_TRUE(waitfor([&] { return dev.received().find("exit\r\n") != std::string::npos; }));
    std::string received = dev.received();
    ASSERT_GE(received.size(), 6u);
    EXPECT_EQ(received.substr(received.size() - 6), "exit\r\n");
    EXPECT_EQ(received.find('$'), std::string::npos);

    std::string log = TempDir::read(dir.file("varlout.dat"));
    EXPECT_GE(count(log, "time="), 4u);
    EXPECT_EQ(log.find("nosuch"), std::string::npos);
    EXPECT_EQ(log.find("mode ?"), std::string::npos);
}

} // namespace

namespace {

// Cursor and function keys in a real terminal: each reaches the device as its sequence,
// whole, and the session goes on; Escape alone ends it with the usual shut-down.
TEST(DravikTmux, CursorAndFunctionKeysReachTheDevice) {
    if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    Devsim dev(dir);
    ASSERT_FALSE(dev.slave().empty());
    writecfg(dir, dev.slave(), 1000);
    Tmux tmux(dir);
    tmux.start(bin("dravik"));
    ASSERT_TRUE(waitfor([&] { return tmux.shows("Waiting for Enter key to BCC mode ..."); }));
    tmux.key("Enter");
    ASSERT_TRUE(waitfor([&] { return tmux.shows("[Save] bcc>"); })) << tmux.screen();
    struct {
        const char *key;
        std::vector<std::string> sequences; // what the terminal may send for it
    } rows[] = {
        {"Up", {"\x1b[A"}},
        {"Down", {"\x1b[B"}},
        {"F1", {"\x1bOP"}},
        {"Home", {"\x1b[1~", "\x1b[H"}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.key);
        std::size_t before = dev.received().size();
        tmux.key(r.key);
        ASSERT_TRUE(waitfor([&] { return dev.received().size() > before; })) << "nothing sent";
        // All of a sequence comes in one piece; wait until it is complete.
        auto sent = [&] { return dev.received().substr(before); };
        bool whole = waitfor(
            [&] {
                for (const std::string &s : r.sequences)
                    if (sent() == s) return true;
                return false;
            },
            10s);
        EXPECT_TRUE(whole) << "sent: " << sent();
    }
    tmux.keys("$mode ?");
    tmux.key("Enter");
    ASSERT_TRUE(waitfor([&] { return tmux.shows("stat mode is off."); })) << tmux.screen();

    tmux.key("Escape");
    ASSERT_TRUE(waitfor([&] { return filehas(dir.file("status.txt"), "\n"); }));
    EXPECT_EQ(TempDir::read(dir.file("status.txt")), "0\n");
    EXPECT_TRUE(tmux.shows("Program terminated. Bye.")) << tmux.screen();
    waitfor([&] { return filehas(dir.file("transcript"), "exit\r\n"); }, 30s);
    std::string received = dev.received();
    ASSERT_GE(received.size(), 7u);
    EXPECT_EQ(received.substr(received.size() - 7), "\x1b"
                                                    "exit\r\n");
}

} // namespace

namespace {

// The lines of a capture, trailing blanks taken off.
std::vector<std::string> panelines(const std::string &text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t p = text.find('\n', start);
        std::string l = text.substr(start, p == std::string::npos ? std::string::npos : p - start);
        l.erase(l.find_last_not_of(' ') + 1);
        out.push_back(l);
        if (p == std::string::npos) break;
        start = p + 1;
    }
    while (!out.empty() && out.back().empty())
        out.pop_back();
    return out;
}

const std::regex stampedline(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d (.*)$)");

// One row per key and command, in one session with a session log: what reaches the
// device (exactly), and what the pane shows for it.  Before the rows the device sends 200
// lines, which the pane's history must hold; after them the session log must equal the
// pane from the start page to the shut-down.
TEST(DravikTmux, CommandKeysLineEditingScrollbackAndTheSessionLog) {
    if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    Devsim dev(dir, {"--flood", "12800"}); // 200 lines after the first line it gets
    ASSERT_FALSE(dev.slave().empty());
    writecfg(dir, dev.slave(), 1000);
    Tmux tmux(dir, 5000);
    tmux.start(bin("dravik") + " --log session.log");
    ASSERT_TRUE(waitfor([&] { return tmux.shows("Waiting for Enter key to BCC mode ..."); }));
    tmux.key("Enter");
    ASSERT_TRUE(waitfor([&] { return tmux.all().find("flood 00000200 ") != std::string::npos; }))
        << tmux.all();
    std::string history = tmux.all();
    for (int i = 1; i <= 200; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "flood %08d ", i);
        EXPECT_EQ(count(history, line), 1u) << line;
    }
    EXPECT_EQ(tmux.screen().find("flood 00000001 "), std::string::npos) << "not scrolled";

    struct {
        const char *name;
        std::vector<std::string> keys; // tmux key names; "=" in front: literal text
        std::string sent;              // what the device gets, exactly
        const char *shows;             // a text that the pane shows once more, or ""
    } rows[] = {
        {"Ctrl-T b: BREAK", {"C-t", "=b"}, "", "BREAK sent"},
        {"Ctrl-T c: Ctrl-C", {"C-t", "=c"}, "\x03", ""},
        {"Ctrl-T e: ESC, the session goes on", {"C-t", "=e"}, "\x1b", ""},
        {"Ctrl-T twice: Ctrl-T once", {"C-t", "C-t"}, "\x14", ""},
        {"Ctrl-T ?: the command keys", {"C-t", "=?"}, "", "Command keys (Ctrl-T, then one key):"},
        {"Ctrl-T s: the status", {"C-t", "=s"}, "", "state: statistics off"},
        {"Ctrl-T t: timestamps on", {"C-t", "=t"}, "", "timestamps on"},
        {"Ctrl-T t: timestamps off", {"C-t", "=t"}, "", "timestamps off"},
        {"Ctrl-T l: session log off", {"C-t", "=l"}, "", "session log session.log off"},
        {"Ctrl-T l: session log on", {"C-t", "=l"}, "", "session log session.log on"},
        {"an unknown key after Ctrl-T", {"C-t", "=x"}, "", "Ctrl-T x: no such command key"},
        {"Backspace in a $ line", {"=$mode x", "BSpace", "=?", "Enter"}, "", "stat mode is off."},
        {"Ctrl-U in a $ line",
         {"=$stat off", "C-u", "=quiet on", "Enter", "=$mode ?", "Enter"},
         "",
         "quiet mode is on."},
        {"Ctrl-W in a $ line",
         {"=$quiet bogus", "C-w", "=off", "Enter", "=$mode ?", "Enter"},
         "",
         "quiet mode is off."},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::size_t before = dev.received().size();
        std::size_t shown = *r.shows ? count(tmux.all(), r.shows) : 0;
        for (const std::string &k : r.keys) {
            if (k[0] == '=') {
                tmux.keys(k.substr(1));
            } else {
                tmux.key(k);
            }
        }
        if (*r.shows) {
            EXPECT_TRUE(waitfor([&] { return count(tmux.all(), r.shows) > shown; }))
                << tmux.screen();
        }
        if (!r.sent.empty()) {
            EXPECT_TRUE(waitfor([&] { return dev.received().size() >= before + r.sent.size(); }));
        }
        EXPECT_EQ(dev.received().substr(before), r.sent);
    }
    // The time before the line that timestamps were switched on with.
    std::vector<std::string> pane = panelines(tmux.all());
    auto on = std::find_if(pane.begin(), pane.end(),
                           [](const std::string &l) { return l.ends_with(" timestamps on"); });
    ASSERT_NE(on, pane.end());
    std::smatch m;
    EXPECT_TRUE(std::regex_match(*on, m, stampedline) && m[1] == "timestamps on") << *on;

    // Ctrl-T q ends the session as a lone ESC does: ESC and the log-off to the device.
    std::size_t before = dev.received().size();
    tmux.key("C-t");
    tmux.keys("q");
    ASSERT_TRUE(waitfor([&] { return filehas(dir.file("status.txt"), "\n"); }));
    EXPECT_EQ(TempDir::read(dir.file("status.txt")), "0\n");
    EXPECT_TRUE(tmux.shows("Program terminated. Bye.")) << tmux.screen();
    EXPECT_TRUE(waitfor([&] { return dev.received().size() >= before + 7; }, 30s));
    EXPECT_EQ(dev.received().substr(before), "\x1b"
                                             "exit\r\n");

    // The session log is what the pane showed, from the start page to the shut-down.
    std::vector<std::string> log = panelines(TempDir::read(dir.file("session.log")));
    pane = panelines(tmux.all());
    ASSERT_FALSE(log.empty());
    auto start = std::find(pane.begin(), pane.end(), log.front());
    ASSERT_NE(start, pane.end()) << log.front();
    ASSERT_GE(std::size_t(pane.end() - start), log.size());
    std::vector<std::string> shownpart(start, start + std::ptrdiff_t(log.size()));
    EXPECT_EQ(shownpart, log);
    EXPECT_EQ(log.back(), "Program terminated. Bye.");
}

// The operator's line across a poll: a line half typed when a poll falls due is killed,
// the console says so once, and after the poll's answer it is typed again so that the
// operator goes on; the poll's record is whole.  A line typed again and then left alone
// is killed by the next poll and not typed again.
TEST(DravikTmux, HalfTypedLineIsTypedAgainAfterThePoll) {
    if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    Devsim dev(dir, {"--step", "1000,2000"});
    ASSERT_FALSE(dev.slave().empty());
    writecfg(dir, dev.slave(), 4);
    Tmux tmux(dir, 1000);
    tmux.start(bin("dravik"));
    ASSERT_TRUE(waitfor([&] { return tmux.shows("Waiting for Enter key to BCC mode ..."); }));
    tmux.key("Enter");
    tmux.keys("$stat on");
    tmux.key("Enter");
    const std::string poll = "sh dev wan/WAN01\r\n";
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), poll) >= 1; }));
    ASSERT_TRUE(waitfor([&] { return tmux.shows("Carrier losses:"); })) << tmux.screen();
    tmux.keys("sh ve");
    ASSERT_TRUE(waitfor([&] {
        return dev.received().find("sh ve\x15" + poll + "sh ve") != std::string::npos;
    })) << dev.received();
    const char *said = "A poll is due: your line is cleared and typed again after the answer.";
    EXPECT_TRUE(tmux.all().find(said) != std::string::npos) << tmux.all();
    tmux.keys("r");
    tmux.key("Enter");
    ASSERT_TRUE(waitfor([&] { return dev.received().find("sh ver\r") != std::string::npos; }));

    // Typed again and left alone: the next poll kills it at once, and it stays killed.
    ASSERT_TRUE(waitfor([&] { return tmux.shows("[Save] bcc> "); }));
    std::size_t polls = count(dev.received(), poll);
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), poll) > polls; }));
    tmux.keys("xyz");
    ASSERT_TRUE(waitfor([&] {
        return dev.received().find("xyz\x15" + poll + "xyz\x15" + poll) != std::string::npos;
    })) << dev.received();
    polls = count(dev.received(), poll);
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), poll) >= polls + 1; }));
    std::string received = dev.received();
    EXPECT_EQ(count(received, "xyz"), 2u) << received;
    EXPECT_EQ(count(tmux.all(), said), 1u);

    tmux.key("Escape");
    ASSERT_TRUE(waitfor([&] { return filehas(dir.file("status.txt"), "\n"); }));
    EXPECT_EQ(TempDir::read(dir.file("status.txt")), "0\n");
    // Every record whole: the marker, the poll's echo, the counters where they belong, and
    // none of the operator's keys inside.
    std::string log = TempDir::read(dir.file("varlout.dat"));
    std::vector<std::string> l;
    for (std::size_t s = 0, p; (p = log.find("\r\n", s)) != std::string::npos; s = p + 2)
        l.push_back(log.substr(s, p - s));
    std::size_t whole = 0;
    for (std::size_t i = 0; i + 10 < l.size(); ++i) {
        if (l[i].find("time=") == std::string::npos) continue;
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(l[i + 1], "sh dev wan/WAN01");
        EXPECT_NE(l[i + 4].find("Bytes received:"), std::string::npos) << l[i + 4];
        EXPECT_NE(l[i + 10].find("Bytes transmitted:"), std::string::npos) << l[i + 10];
        for (std::size_t k = i + 1; k <= i + 10; ++k) {
            EXPECT_EQ(l[k].find("sh ve"), std::string::npos) << l[k];
            EXPECT_EQ(l[k].find("xyz"), std::string::npos) << l[k];
        }
        ++whole;
    }
    EXPECT_GE(whole, 3u) << log;
}

// --device names the serial device for the run (the start page says so); the state lines
// added beside the design's texts carry the time on an interactive console, and the
// status names the state.
TEST(DravikTmux, DeviceOptionAndTimedStateLines) {
    if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    writecfg(dir, "/dev/null", 1); // the settings' port, not used
    std::string link = "ttyVARL";  // in the working directory: the state lines fit a row
    Tmux tmux(dir, 1000);
    tmux.start(bin("dravik") + " --stat --device " + link);
    ASSERT_TRUE(waitfor([&] { return tmux.shows(" absent, waiting"); })) << tmux.screen();
    std::vector<std::string> pane = panelines(tmux.screen());
    EXPECT_NE(
        std::find(pane.begin(), pane.end(), "  Serial line: " + link + " (--device), 9600 8N1"),
        pane.end())
        << tmux.screen();
    auto state = std::find_if(pane.begin(), pane.end(), [](const std::string &l) {
        return l.find(" absent, waiting") != std::string::npos;
    });
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*state, m, stampedline)) << *state;
    EXPECT_EQ(m[1].str(), "device " + link + " absent, waiting");
    tmux.key("C-t");
    tmux.keys("s");
    ASSERT_TRUE(waitfor([&] { return tmux.shows("state: waiting for the device"); }))
        << tmux.screen();

    Devsim dev(dir, {"--link", dir.file(link)});
    ASSERT_TRUE(waitfor([&] { return tmux.shows("device back, polling"); })) << tmux.screen();
    pane = panelines(tmux.screen());
    state = std::find_if(pane.begin(), pane.end(), [](const std::string &l) {
        return l.find("device back, polling") != std::string::npos;
    });
    ASSERT_TRUE(std::regex_match(*state, m, stampedline)) << *state;
    EXPECT_EQ(m[1].str(), "device back, polling");
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev wan/WAN01\r\n") >= 1; }));
    tmux.key("C-t");
    tmux.keys("s");
    ASSERT_TRUE(waitfor([&] { return tmux.shows("state: polling"); })) << tmux.screen();
    tmux.key("Escape");
    ASSERT_TRUE(waitfor([&] { return filehas(dir.file("status.txt"), "\n"); }));
    EXPECT_EQ(TempDir::read(dir.file("status.txt")), "0\n");
}

// A pane lower than the console's 25 rows, and changes of the pane's size: no line of the
// device's output is lost from the pane (history and screen) by the end of the session.
TEST(DravikTmux, LowPaneAndResizesLoseNoLine) {
    if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
    struct {
        const char *name;
        std::vector<std::vector<std::string>> sizes; // x, y of each resize after the lines
    } rows[] = {
        {"a low pane", {}},
        {"higher, then low again", {{"90", "40"}, {"90", "22"}}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        Devsim dev(dir, {"--flood", "12800"});
        ASSERT_FALSE(dev.slave().empty());
        writecfg(dir, dev.slave(), 1000);
        Tmux tmux(dir, 5000);
        tmux.start(bin("dravik"), 70, 20);
        ASSERT_TRUE(waitfor([&] { return tmux.shows("Waiting for Enter key"); })) << tmux.screen();
        tmux.key("Enter");
        ASSERT_TRUE(waitfor([&] { return tmux.shows("flood 00000200 "); })) << tmux.screen();
        for (const auto &size : r.sizes) {
            tmux.run({"resize-window", "-t", "s", "-x", size[0], "-y", size[1]});
            std::size_t answers = count(tmux.all(), "stat mode is off.");
            tmux.keys("$mode ?");
            tmux.key("Enter");
            ASSERT_TRUE(waitfor([&] { return count(tmux.all(), "stat mode is off.") > answers; }))
                << tmux.screen();
        }
        tmux.key("Escape");
        ASSERT_TRUE(waitfor([&] { return filehas(dir.file("status.txt"), "\n"); }));
        std::string all = tmux.all();
        for (int i = 1; i <= 200; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "flood %08d ", i);
            EXPECT_NE(all.find(line), std::string::npos) << line;
        }
        EXPECT_NE(all.find("Program terminated. Bye."), std::string::npos);
    }
}

} // namespace
