// devsim as a program on a real pseudo-terminal: the announced path and link, the
// dialogue, the transcript, closing and reopening the line, hang-up (for good and for a
// while), exclusive mode after a killed terminal, the slow answer, flood, quiet mode, the
// clean end on SIGTERM and its flag errors.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "testutil/tempdir.h"
#include "testutil/wait.h"
#include "tools/devsimproc.h"

namespace {

// The number behind the first ':' of the n-th line after the echo of the command.
long long counterline(const std::string &answer, int n) {
    std::size_t at = answer.find("\r\n");
    for (int i = 1; i < n && at != std::string::npos; ++i)
        at = answer.find("\r\n", at + 2);
    if (at == std::string::npos) return -1;
    std::size_t end = answer.find("\r\n", at + 2);
    std::string line = answer.substr(at + 2, end - at - 2);
    std::size_t colon = line.find(':');
    return colon == std::string::npos ? -1 : std::stoll(line.substr(colon + 1));
}

TEST(DevSimProcess, AnswersOnTheLinkedPtyAndEndsCleanly) {
    TempDir dir;
    std::string link = dir.file("varl.tty");
    std::string transcript = dir.file("sent.bin");
    DevSimProc sim;
    ASSERT_TRUE(sim.start({"--link", link, "--transcript", transcript, "--rx", "4000000000", "--tx",
                           "17", "--step", "0"}));
    EXPECT_EQ(sim.path.rfind("/dev/pts/", 0), 0u) << sim.path;
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(sim.path, target);

    ASSERT_TRUE(sim.open());
    EXPECT_EQ(sim.command("\r"), "\r\n[Save] bcc> ");
    std::string answer = sim.command("sh dev wan/WAN01\r\n");
    EXPECT_EQ(answer.rfind("sh dev wan/WAN01\r\n", 0), 0u);
    EXPECT_EQ(counterline(answer, 3), 4000000000LL);
    EXPECT_EQ(counterline(answer, 9), 17);
    EXPECT_EQ(answer.substr(answer.size() - 14), "\r\n[Save] bcc> ");
    std::string bye = sim.command("exit\r\n");
    EXPECT_NE(bye.find("Goodbye"), std::string::npos);
    EXPECT_EQ(bye.substr(bye.size() - 12), "[Save] bcc> ");

    EXPECT_EQ(sim.stop(), 0);
    EXPECT_EQ(TempDir::read(transcript), "\rsh dev wan/WAN01\r\nexit\r\n");
    struct stat st {};
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "link removed at the end";
}

TEST(DevSimProcess, KeepsServingWhenTheTerminalClosesAndReopens) {
    DevSimProc sim;
    ASSERT_TRUE(sim.start({}));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(sim.open()) << round;
        EXPECT_EQ(sim.command("\r"), "\r\n[Save] bcc> ") << round;
        sim.closetty();
    }
    EXPECT_EQ(sim.stop(), 0);
}

TEST(DevSimProcess, ExitOnHangupEndsWhenTheTerminalCloses) {
    DevSimProc sim;
    ASSERT_TRUE(sim.start({"--exit-on-hangup"}));
    ASSERT_TRUE(sim.open());
    EXPECT_EQ(sim.command("\r"), "\r\n[Save] bcc> ");
    sim.closetty();
    EXPECT_EQ(sim.wait(), 0);
}

TEST(DevSimProcess, HangsUpAfterTheAnswerToPollN) {
    DevSimProc sim;
    ASSERT_TRUE(sim.start({"--hangup-at", "2", "--step", "5"}));
    ASSERT_TRUE(sim.open());
    EXPECT_EQ(counterline(sim.command("sh dev wan/WAN01\r"), 3), 1000005);
    std::string last = sim.command("sh dev wan/WAN01\r");
    EXPECT_NE(last.find("Bytes transmitted"), std::string::npos);
    EXPECT_EQ(last.substr(last.size() - 12), "[Save] bcc> ");
    sim.until("never comes");
    EXPECT_TRUE(sim.ended);
    EXPECT_EQ(sim.wait(), 0);
}

TEST(DevSimProcess, HangsUpAndComesBackOnTheSamePath) {
    TempDir dir;
    std::string link = dir.file("ttyUSB0");
    DevSimProc sim;
    ASSERT_TRUE(
        sim.start({"--link", link, "--hangup-at", "1", "--return-after", "300", "--step", "5"}));
    ASSERT_TRUE(sim.open());
    EXPECT_EQ(counterline(sim.command("sh dev wan/WAN01\r"), 3), 1000005);
    sim.until("never comes");
    EXPECT_TRUE(sim.ended);
    // While it is away the path names nothing, as an unplugged adapter's.
    struct stat st {};
    EXPECT_NE(lstat(link.c_str(), &st), 0);
    sim.closetty();

    ASSERT_TRUE(sim.nextpath());
    char target[256] = {};
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(sim.path, target);
    sim.path = link; // the terminal opens the path it was given
    ASSERT_TRUE(sim.open());
    EXPECT_EQ(sim.command("\r"), "\r\n[Save] bcc> ");
    // The same device: its counters and poll count go on, and it hangs up only once.
    EXPECT_EQ(counterline(sim.command("sh dev wan/WAN01\r"), 3), 1000010);
    EXPECT_EQ(counterline(sim.command("sh dev wan/WAN01\r"), 3), 1000015);
    EXPECT_EQ(sim.stop(), 0);
    EXPECT_NE(lstat(link.c_str(), &st), 0) << "link removed at the end";
}

TEST(DevSimProcess, ClearsExclusiveModeWhenTheTerminalHasGone) {
    DevSimProc sim;
    ASSERT_TRUE(sim.start({}));
    // A terminal takes the line as dravik does (lock, exclusive mode) and is killed.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t terminal = fork();
    ASSERT_GE(terminal, 0);
    if (terminal == 0) {
        int fd = ::open(sim.path.c_str(), O_RDWR | O_NOCTTY);
        bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && ioctl(fd, TIOCEXCL) == 0;
        char c = ok ? 'y' : 'n';
        [[maybe_unused]] ssize_t w = write(ready[1], &c, 1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    ASSERT_EQ(c, 'y');
    // Another opener that comes and goes (root may open an exclusive line) does not
    // clear the mode while the terminal is still there.
    ASSERT_TRUE(sim.open());
    int excl = -1;
    ASSERT_EQ(ioctl(sim.fd, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1);
    int probe = ::open(sim.path.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(probe, 0);
    close(probe);
    EXPECT_EQ(sim.command("\r"), "\r\n[Save] bcc> "); // devsim has seen the close by now
    ASSERT_EQ(ioctl(sim.fd, TIOCGEXCL, &excl), 0);
    EXPECT_EQ(excl, 1);

    kill(terminal, SIGKILL);
    int st;
    waitpid(terminal, &st, 0);
    EXPECT_TRUE(waitfor([&] { return ioctl(sim.fd, TIOCGEXCL, &excl) == 0 && excl == 0; }));
    EXPECT_EQ(sim.stop(), 0);
}

TEST(DevSimProcess, SlowAnswerIsSpreadOverTheTimeAsked) {
    DevSimProc quick, slow;
    ASSERT_TRUE(quick.start({"--step", "5"}));
    ASSERT_TRUE(slow.start({"--step", "5", "--slow-answer", "1500"}));
    ASSERT_TRUE(quick.open());
    ASSERT_TRUE(slow.open());
    std::string expected = quick.command("sh dev wan/WAN01\r");
    auto start = std::chrono::steady_clock::now();
    slow.send("sh dev wan/WAN01\r");
    ASSERT_TRUE(slow.more());
    std::size_t firstpiece = slow.got.size();
    std::string answer = slow.until("\r\n[Save] bcc> ");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(answer, expected); // the same bytes, only later
    EXPECT_LT(firstpiece, expected.size() / 2);
    EXPECT_GE(took, std::chrono::milliseconds(1200));
    // The next dialogue is at the normal pace again after the answer.
    EXPECT_EQ(slow.command("\r"), "\r\n[Save] bcc> ");
    EXPECT_EQ(quick.stop(), 0);
    EXPECT_EQ(slow.stop(), 0);
}

// Keys typed while a slow answer goes out are echoed at once, in the middle of the answer,
// as a device console does.
TEST(DevSimProcess, EchoDuringASlowAnswerComesAtOnce) {
    DevSimProc slow;
    ASSERT_TRUE(slow.start({"--step", "5", "--slow-answer", "1500"}));
    ASSERT_TRUE(slow.open());
    slow.send("sh dev wan/WAN01\r");
    ASSERT_TRUE(slow.more());
    slow.send("QQ");
    std::string answer = slow.until("\r\n[Save] bcc> ");
    std::size_t echo = answer.find("QQ");
    ASSERT_NE(echo, std::string::npos) << answer;
    EXPECT_LT(echo, answer.find("Bytes transmitted")) << answer;
    EXPECT_EQ(slow.stop(), 0);
}

TEST(DevSimProcess, FloodsAfterTheFirstLine) {
    DevSimProc sim;
    ASSERT_TRUE(sim.start({"--flood", "20000"}));
    ASSERT_TRUE(sim.open());
    sim.send("\r");
    std::string all = sim.until("flood 00000001");
    std::size_t start = all.find("flood 00000001");
    ASSERT_NE(start, std::string::npos);
    // 20000 bytes are 312 lines of 64 and half a line; wait for all of them, then check
    // that nothing follows.
    while (sim.got.size() - start < 20000 && sim.more()) {
    }
    all = sim.until("[never]", 0.2);
    EXPECT_EQ(all.size() - start, 20000u);
    EXPECT_NE(all.find("flood 00000313 ", start), std::string::npos);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(DevSimProcess, QuietDeviceRecordsButSaysNothing) {
    TempDir dir;
    std::string transcript = dir.file("sent.bin");
    DevSimProc sim;
    ASSERT_TRUE(sim.start({"--quiet", "--transcript", transcript}));
    ASSERT_TRUE(sim.open());
    sim.send("sh dev wan/WAN01\r\n");
    // Once devsim has recorded the command, give an answer time to show up.
    waitfor([&] { return TempDir::read(transcript).size() >= 18; }, std::chrono::seconds(30));
    EXPECT_EQ(TempDir::read(transcript), "sh dev wan/WAN01\r\n");
    EXPECT_EQ(sim.until("[Save]", 0.3), "");
    EXPECT_EQ(sim.stop(), 0);
}

TEST(DevSimProcess, WithParentEndsWhenItsStarterEnds) {
    TempDir dir;
    std::string link = dir.file("tty");
    // A shell starts devsim in the background and ends once devsim is up (its link is
    // there); devsim then ends by itself and removes the link.
    std::string script = bin("devsim") + " --with-parent --link " + link +
                         " >/dev/null & while [ ! -L " + link + " ]; do sleep 0.01; done";
    Process sh(Command({"/bin/sh", "-c", script}).nokeys());
    ASSERT_EQ(sh.wait(), 0);
    struct stat st {};
    EXPECT_TRUE(waitfor([&] { return lstat(link.c_str(), &st) != 0; }, std::chrono::seconds(30)));
}

TEST(DevSimProcess, RefusesToReplaceAFileWithItsLink) {
    TempDir dir;
    std::string file = dir.write("precious", "keep me");
    DevSimProc sim;
    EXPECT_FALSE(sim.start({"--link", file}));
    EXPECT_EQ(sim.wait(), 1);
    EXPECT_EQ(TempDir::read(file), "keep me");
}

// A pseudo-terminal for a service user: the group and mode asked for, also on the pty that
// comes back after a hang-up.
TEST(DevSimProcess, GivesThePtyTheGroupAndModeAsked) {
    TempDir dir;
    std::string link = dir.file("tty");
    DevSimProc sim;
    ASSERT_TRUE(sim.start({"--group", "65534", "--mode", "0660", "--link", link, "--hangup-at", "1",
                           "--return-after", "200"}));
    struct stat st {};
    ASSERT_EQ(stat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    ASSERT_TRUE(sim.open());
    sim.command("sh dev wan/WAN01\r");
    sim.until("never comes");
    sim.closetty();
    ASSERT_TRUE(sim.nextpath());
    ASSERT_EQ(stat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(DevSimProcess, HelpAndBadFlags) {
    Process p(Command({bin("devsim"), "--help"}).nokeys());
    EXPECT_EQ(p.wait(), 0);
    std::string help = p.out();
    for (const char *flag :
         {"--link",         "--rx",          "--tx",         "--level",      "--flat",
          "--step",         "--restart-at",  "--wrap-at",    "--wide",       "--screen",
          "--odd-shape",    "--flood",       "--flood-at",   "--flood-rate", "--hangup-at",
          "--return-after", "--slow-answer", "--transcript", "--quiet",      "--exit-on-hangup",
          "--with-parent",  "--group",       "--mode",       "Ctrl-U"})
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
    EXPECT_EQ(Process(Command({bin("devsim"), "--no-such-flag"}).nokeys()).wait(), 2);
}

} // namespace
