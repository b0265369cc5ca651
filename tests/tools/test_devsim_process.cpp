// devsim as a program on a real pseudo-terminal: the announced path and link, the
// dialogue, the transcript, closing and reopening the line, hang-up, flood, quiet mode,
// the clean end on SIGTERM and its flag errors.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "testutil/tempdir.h"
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
    for (int i = 0; i < 3000 && TempDir::read(transcript).size() < 18; ++i)
        usleep(10000);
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
    bool gone = false;
    for (int i = 0; i < 3000 && !gone; ++i) {
        gone = lstat(link.c_str(), &st) != 0;
        if (!gone) usleep(10000);
    }
    EXPECT_TRUE(gone);
}

TEST(DevSimProcess, RefusesToReplaceAFileWithItsLink) {
    TempDir dir;
    std::string file = dir.write("precious", "keep me");
    DevSimProc sim;
    EXPECT_FALSE(sim.start({"--link", file}));
    EXPECT_EQ(sim.wait(), 1);
    EXPECT_EQ(TempDir::read(file), "keep me");
}

TEST(DevSimProcess, HelpAndBadFlags) {
    Process p(Command({bin("devsim"), "--help"}).nokeys());
    EXPECT_EQ(p.wait(), 0);
    std::string help = p.out();
    for (const char *flag :
         {"--link", "--rx", "--tx", "--level", "--flat", "--step", "--restart-at", "--wrap-at",
          "--wide", "--screen", "--odd-shape", "--flood", "--flood-at", "--flood-rate",
          "--hangup-at", "--transcript", "--quiet", "--exit-on-hangup", "--with-parent"})
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
    EXPECT_EQ(Process(Command({bin("devsim"), "--no-such-flag"}).nokeys()).wait(), 2);
}

} // namespace
