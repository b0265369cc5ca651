// The in-memory back end that the terminal's unit tests use: what it records, what the
// test controls, and that it behaves like a port (nothing received while stopped).
#include <poll.h>

#include <gtest/gtest.h>

#include "terminal/serial/memserial.h"
#include "terminal/serial/ring.h"
#include "terminal/serial/serial.h"

namespace {

TEST(MemSerial, RecordsSetUpAndSentBytes) {
    MemSerial mem;
    serialbackend(&mem);
    mem.setresult = -1;
    EXPECT_EQ(SetSerial(3, 9600, 0, 8, 1), -1);
    mem.setresult = 0;
    EXPECT_EQ(SetSerial(2, 9600, 0, 8, 1), 0);
    EXPECT_EQ(mem.setcalls, 2);
    EXPECT_EQ(mem.port, 2);
    EXPECT_EQ(mem.speed, 9600);
    EXPECT_EQ(mem.bits, 8);
    initserial();
    EXPECT_EQ(SerialOut('e'), 0);
    EXPECT_EQ(SerialOut('x'), 0);
    mem.outfails = true;
    EXPECT_EQ(SerialOut('!'), -1);
    EXPECT_EQ(mem.sent, "ex");
    closeserial();
    EXPECT_EQ(mem.closecalls, 1);
    serialbackend(nullptr);
}

TEST(MemSerial, ReceivesOnlyWhileOpenAndWakesTheLoop) {
    SError.store(0);
    MemSerial mem;
    serialbackend(&mem);
    mem.receive("early"); // not open yet: lost, as on a real line
    initserial();
    EXPECT_EQ(getccb(), -1);
    struct pollfd p = {serialwakefd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 0), 0);
    mem.receive("ok");
    EXPECT_EQ(poll(&p, 1, 0), 1);
    serialwakeclear();
    EXPECT_EQ(poll(&p, 1, 0), 0);
    EXPECT_EQ(getccb(), 'o');
    EXPECT_EQ(getccb(), 'k');
    i_disable();
    mem.receive("late");
    EXPECT_EQ(getccb(), -1);
    EXPECT_EQ(mem.disablecalls, 1);
    mem.hangup();
    EXPECT_EQ(SError.load(), 2);
    serialbackend(nullptr);
}

// Each BREAK is recorded at its place among the bytes sent; none before the port is open,
// after it is closed, or while the test makes sending fail.
TEST(MemSerial, RecordsEachBreakWhereItCame) {
    MemSerial mem;
    serialbackend(&mem);
    EXPECT_EQ(SerialBreak(), -1);
    ASSERT_EQ(SetSerial(1, 9600, 0, 8, 1), 0);
    initserial();
    SerialOut('a');
    EXPECT_EQ(SerialBreak(), 0);
    SerialOut('b');
    SerialOut('c');
    EXPECT_EQ(SerialBreak(), 0);
    mem.outfails = true;
    EXPECT_EQ(SerialBreak(), -1);
    mem.outfails = false;
    closeserial();
    EXPECT_EQ(SerialBreak(), -1);
    EXPECT_EQ(mem.sent, "abc");
    EXPECT_EQ(mem.breaks, (std::vector<std::size_t>{1, 3}));
    serialbackend(nullptr);
}

} // namespace
