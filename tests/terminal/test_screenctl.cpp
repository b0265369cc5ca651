#include <gtest/gtest.h>

#include <string>

#include "fakeserial.h"
#include "recorder.h"
#include "terminal/console.h"
#include "terminal/screenctl.h"
#include "terminal/serial/ring.h"
#include "terminal/session.h"

namespace {

class ScreenControl : public ::testing::Test {
  protected:
    void SetUp() override {
        serialbackend(&serial);
        initserial();
        s.con.setrenderer(&rec);
        s.con.clrscr();
        s.con.gotoxy(20, 12);
        rec.log.clear();
    }
    void TearDown() override { serialbackend(nullptr); }
    FakeSerial serial;
    Recorder rec;
    Session s;
    const Screen &screen = s.con.screen;
};

TEST_F(ScreenControl, SequencesAgainstTheConsole) {
    struct {
        const char *bytes; // after the ESC
        const char *calls;
        int x, y; // cursor afterwards
    } rows[] = {
        {"[H", "{goto 1,1}", 1, 1},
        {"[2J", "{clear}", 1, 1},
        {"[10;5H", "{goto 5,10}", 5, 10},
        {"[0;0H", "{goto 0,0}", 1, 1},
        {"[40;100H", "{goto 100,40}", 80, 25},
        {"[-3;-7H", "{goto -7,-3}", 1, 1},
        {"[3;7K", "{goto 7,3}", 7, 3},
        {"x12;4z;9C", "{goto 4,12}", 4, 12}, // first character and final letter do not matter
        {"[K", "", 20, 12},
        {"[J", "", 20, 12},
        {"[2D", "", 20, 12},
        {"[0mabcD", "", 20, 12},
        {"[1;31m[5;5H", "{goto 31,1}", 31, 1}, // taken in up to the final letter
        {"\x1b[H", "", 20, 12},                // another ESC is just a character
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.bytes);
        s.con.gotoxy(20, 12);
        rec.log.clear();
        FakeSerial::receive(r.bytes);
        terminal(s);
        EXPECT_EQ(rec.log, r.calls);
        EXPECT_EQ(screen.x(), r.x);
        EXPECT_EQ(screen.y(), r.y);
        EXPECT_EQ(ringcount(), 0u); // every byte used up
    }
}

TEST_F(ScreenControl, ClearBlanksTheScreen) {
    s.con.conprintf("hello");
    FakeSerial::receive("[2J");
    terminal(s);
    EXPECT_EQ(screen.row(1), "");
}

TEST_F(ScreenControl, TextAfterTheSequenceStaysInTheRing) {
    FakeSerial::receive("[Hrest");
    terminal(s);
    EXPECT_EQ(ringcount(), 4u);
}

TEST_F(ScreenControl, LongSequenceKeeps78Characters) {
    // 78 characters fit: "[" + 74 digits... the row is read from the kept text only.
    std::string seq = "[" + std::string(74, '0') + "7;9" + std::string(20, '5') + "H";
    FakeSerial::receive(seq);
    terminal(s);
    EXPECT_EQ(rec.log, "{goto 9,7}");
    EXPECT_EQ(ringcount(), 0u);
    // Past 78 characters the ';' is dropped: nothing happens.
    rec.log.clear();
    FakeSerial::receive("[" + std::string(80, '1') + ";5H");
    terminal(s);
    EXPECT_EQ(rec.log, "");
    EXPECT_EQ(ringcount(), 0u);
}

TEST_F(ScreenControl, IdleSequenceIsAbandoned) {
    s.seqtimeout_ms = 200;
    FakeSerial::receive("[10;5");
    terminal(s); // returns after the idle time without a final letter
    EXPECT_EQ(rec.log, "");
    EXPECT_EQ(screen.x(), 20);
    FakeSerial::receive("H");
    EXPECT_EQ(getccb(), 'H'); // the late final letter is an ordinary byte again
}

} // namespace
