// The Linux back end talking to devsim over a pseudo-terminal, as dravik will: a poll and
// its answer, a receive ring overflow under a flood, and the device hanging up.
#include <gtest/gtest.h>

#include <string>

#include "terminal/serial/linuxtty.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"
#include "testutil/tempdir.h"
#include "testutil/wait.h"
#include "tools/devsimproc.h"

namespace {

class LinuxDevSim : public ::testing::Test {
  protected:
    void start(const std::vector<std::string> &flags) {
        SError.store(0);
        std::string link = dir.file("com.tty");
        std::vector<std::string> all = {"--link", link};
        all.insert(all.end(), flags.begin(), flags.end());
        ASSERT_TRUE(sim.start(all));
        port.setconfigfile(dir.write("dravik.cfg", "qtime=120\nport=2\ncom2=" + link + "\n"));
        serialbackend(&port);
        ASSERT_EQ(SetSerial(2, 9600, 0, 8, 1), 0);
        initserial();
    }
    void TearDown() override {
        closeserial();
        serialbackend(nullptr);
    }
    void send(const std::string &s) {
        for (char c : s)
            ASSERT_EQ(SerialOut(static_cast<unsigned char>(c) & 0x7F), 0);
    }
    // Takes bytes from the ring until text has come (or the device has hung up).
    bool receive(const std::string &text) {
        return waitfor([&] {
                   for (int v; (v = getccb()) != -1;)
                       got.push_back(static_cast<char>(v));
                   return got.find(text) != std::string::npos || SError.load() != 0;
               }) &&
               got.find(text) != std::string::npos;
    }

    TempDir dir;
    DevSimProc sim;
    LinuxSerial port;
    std::string got;
};

TEST_F(LinuxDevSim, PollAndAnswer) {
    start({"--rx", "111", "--tx", "222", "--step", "0"});
    send("\r");
    ASSERT_TRUE(receive("[Save] bcc> "));
    got.clear();
    send("sh dev wan/WAN01\r\n");
    ASSERT_TRUE(receive("\r\n[Save] bcc> "));
    EXPECT_EQ(got.rfind("sh dev wan/WAN01\r\nDevice wan/WAN01 statistics\r\n", 0), 0u);
    EXPECT_NE(got.find("Bytes received:"), std::string::npos);
    EXPECT_NE(got.find("111\r\n"), std::string::npos);
    EXPECT_NE(got.find("222\r\n"), std::string::npos);
    EXPECT_EQ(SError.load(), 0);
    EXPECT_EQ(sim.stop(), 0);
}

TEST_F(LinuxDevSim, FloodOverflowsARingNobodyReads) {
    start({"--flood", "40000"});
    send("\r");
    ASSERT_TRUE(waitfor([] { return SError.load() != 0; }));
    EXPECT_EQ(SError.load(), 1);
}

TEST_F(LinuxDevSim, HangUpAfterTheAnswerKeepsTheAnswer) {
    start({"--hangup-at", "1"});
    send("sh dev wan/WAN01\r\n");
    // Nothing is taken from the ring until the hang-up has been seen.
    ASSERT_TRUE(waitfor([] { return SError.load() != 0; }));
    EXPECT_EQ(SError.load(), 2);
    ASSERT_TRUE(receive("[Save] bcc> "));
    EXPECT_NE(got.find("Bytes transmitted:"), std::string::npos);
    EXPECT_EQ(sim.wait(), 0);
}

} // namespace
