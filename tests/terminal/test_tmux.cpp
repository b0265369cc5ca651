// dravik in a real terminal: a tmux pane, driven with send-keys and read with
// capture-pane, against devsim on a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "testutil/station.h"

using namespace std::chrono_literals;

namespace {

class Tmux {
  public:
    explicit Tmux(const TempDir &dir) : dir_(dir), sock_(dir.file("tmux.sock")) {
        dir.write("tmux.conf", "set -g remain-on-exit on\nset -g default-terminal screen\n"
                               "set -g history-limit 0\n");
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
    std::string screen() { return run({"capture-pane", "-p", "-t", "s"}); }
    bool shows(const std::string &s) { return screen().find(s) != std::string::npos; }
    void keys(const std::string &literal) { run({"send-keys", "-t", "s", "-l", literal}); }
    void key(const std::string &name) { run({"send-keys", "-t", "s", name}); }

  private:
    const TempDir &dir_;
    std::string sock_;
};

TEST(DravikTmux, SessionInTmux) {
    if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed";
    TempDir dir;
    Devsim dev(dir);
    ASSERT_FALSE(dev.slave().empty());
    dir.write("dravik.cfg", "port=2\ncom2=" + dev.slave() +
                                "\nlogname=varlout.dat\nsumname=sumout.dat\ndevname=wan/WAN01\n"
                                "qtime=1\n");
    Tmux tmux(dir);
    tmux.run({"new-session", "-d", "-s", "s", "-x", "100", "-y", "30", "-c", dir.path(),
              bin("dravik") + "; echo $? > status.txt"});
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
    dir.write("dravik.cfg", "port=2\ncom2=" + dev.slave() +
                                "\nlogname=varlout.dat\nsumname=sumout.dat\ndevname=wan/WAN01\n"
                                "qtime=1000\n");
    Tmux tmux(dir);
    tmux.run({"new-session", "-d", "-s", "s", "-x", "100", "-y", "30", "-c", dir.path(),
              bin("dravik") + "; echo $? > status.txt"});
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
