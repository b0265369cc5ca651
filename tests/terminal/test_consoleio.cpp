// The operator's terminal put back on the ways out that skip the normal shut-down: a
// program whose console runs on a terminal (drawn by the terminal renderer, or as a plain stream
// with raw keys) and that ends through std::terminate, abort(), a fault signal or exit() leaves the
// terminal in the mode it found: line editing and echo on.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <functional>

#include "terminal/console.h"
#include "terminal/consoleio.h"
#include "testutil/waysout.h"

namespace {

// The two kinds of console: the terminal renderer when standard output is the terminal too, the
// plain stream (keys raw from the terminal) when standard output is elsewhere.
struct Kind {
    const char *name;
    bool outputonterminal;
};
const Kind kinds[] = {{"terminal renderer", true}, {"plain stream", false}};

class ConsoleLastExit : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios t{};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        t.c_lflag |= ICANON | ECHO;
        ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        // Whatever the renderer writes is taken off the master, so no write of the child waits.
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        close(slave);
        close(master);
    }
    // In the child: the console opened on the pty, left open.
    void openconsole(const Kind &k) {
        if (dup2(slave, STDIN_FILENO) < 0) std::_Exit(50);
        if (k.outputonterminal && dup2(slave, STDOUT_FILENO) < 0) std::_Exit(51);
        setenv("TERM", "xterm", 1);
        static Console con;
        static ConsoleIO io;
        io.consoleopen(con);
        termios now{};
        if (tcgetattr(STDIN_FILENO, &now) != 0 || (now.c_lflag & (ICANON | ECHO)) != 0)
            std::_Exit(52); // the console did not take the keys raw
    }
    tcflag_t lflagnow() {
        char drain[4096];
        while (read(master, drain, sizeof drain) > 0) {
        }
        termios after{};
        EXPECT_EQ(tcgetattr(slave, &after), 0);
        return after.c_lflag;
    }

    int master = -1, slave = -1;
    termios before{};
};

TEST_F(ConsoleLastExit, EveryWayOutPutsTheTerminalBack) {
    for (const Kind &k : kinds) {
        for (const WayOut &w : waysout) {
            EXPECT_EXIT(
                {
                    openconsole(k);
                    w.end();
                },
                w.status, "")
                << k.name << ", " << w.name;
            EXPECT_EQ(lflagnow(), before.c_lflag) << k.name << ", " << w.name;
        }
    }
}

TEST_F(ConsoleLastExit, KilledOutrightTheTerminalStaysRaw) {
    // The check above sees the difference: nothing can run at SIGKILL.
    for (const Kind &k : kinds) {
        EXPECT_EXIT(
            {
                openconsole(k);
                raise(SIGKILL);
            },
            ::testing::KilledBySignal(SIGKILL), "")
            << k.name;
        EXPECT_EQ(lflagnow() & (ICANON | ECHO), 0u) << k.name;
    }
}

} // namespace
