/*
 * Feeds characters to an in-memory 80 by 25 screen and checks the cursor, the row text, the beep
 * count and the rows handed over for scrollback. Each test builds its own Screen, so no state
 * passes between them. Coordinates are 1-based, column before row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal/screen.h"

namespace {

void type(Screen &s, const std::string &text) {
    // Unsigned, so that bytes above 127 don't turn negative where char is signed.
    for (unsigned char c : text)
        s.put(c);
}

TEST(Screen, WritingMovesTheCursor) {
    struct {
        const char *name;
        std::string text;
        int x, y;
        const char *row1, *row2;
    } rows[] = {
        {"plain", "abc", 4, 1, "abc", ""},
        {"line end", "ab\ncd", 3, 2, "ab", "cd"},
        {"carriage return", "abc\rX", 2, 1, "Xbc", ""},
        {"backspace blanks", "abc\b", 3, 1, "ab", ""},
        {"backspace at column 1", "\b", 1, 1, "", ""},
        {"tab", "a\tb", 10, 1, "a       b", ""},
        {"tab from column 9", "12345678\tx", 18, 1, "12345678        x", ""},
        {"wrap at 80", std::string(80, 'a') + "b", 2, 2, nullptr, "b"},
        {"line end after column 80", std::string(80, 'a') + "\nb", 2, 2, nullptr, "b"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        Screen s;
        type(s, r.text);
        EXPECT_EQ(s.x(), r.x);
        EXPECT_EQ(s.y(), r.y);
        // Null marks a row 1 that isn't compared: the wrap cases fill it with 80 letters.
        if (r.row1) {
            EXPECT_EQ(s.row(1), r.row1);
        }
        EXPECT_EQ(s.row(2), r.row2);
    }
}

TEST(Screen, ScrollsWithin25Rows) {
    Screen s;
    for (int i = 1; i <= 30; ++i)
        type(s, "line " + std::to_string(i) + "\n");
    EXPECT_EQ(s.row(1), "line 7");
    EXPECT_EQ(s.row(24), "line 30");
    EXPECT_EQ(s.row(25), "");
    EXPECT_EQ(s.y(), 25);
}

TEST(Screen, GotoxyClampsAndClearHomes) {
    Screen s;
    s.gotoxy(100, 40);
    EXPECT_EQ(s.x(), 80);
    EXPECT_EQ(s.y(), 25);
    s.gotoxy(0, -5);
    EXPECT_EQ(s.x(), 1);
    EXPECT_EQ(s.y(), 1);
    type(s, "xyz");
    // Moves off the home position first; otherwise the cursor checks below would pass even if
    // clear left it alone.
    s.gotoxy(10, 3);
    s.clear();
    EXPECT_EQ(s.row(1), "");
    EXPECT_EQ(s.x(), 1);
    EXPECT_EQ(s.y(), 1);
}

TEST(Screen, BelBeepsWithoutACell) {
    Screen s;
    type(s, "a\ab");
    EXPECT_EQ(s.beeps(), 1u);
    EXPECT_EQ(s.row(1), "ab");
}

// The rows that scroll off the top are kept for the terminal's scrollback, in order and
// as they were at that moment; cursor addressing and a clear screen keep nothing.
TEST(Screen, RowsScrolledOffAreKeptForTheScrollback) {
    Screen s;
    for (int i = 1; i <= 24; ++i)
        type(s, "line " + std::to_string(i) + "\n");
    EXPECT_TRUE(s.takescrolled().empty());
    s.gotoxy(1, 1);
    type(s, "LINE");
    s.gotoxy(1, 25);
    type(s, "last\nnext\n");
    std::vector<std::string> gone = s.takescrolled();
    EXPECT_EQ(gone, (std::vector<std::string>{"LINE 1", "line 2"}));
    // Taking the rows also empties the store, so a second call finds nothing.
    EXPECT_TRUE(s.takescrolled().empty());
    s.clear();
    for (int i = 1; i <= 24; ++i)
        type(s, "\n");
    EXPECT_TRUE(s.takescrolled().empty());
    type(s, std::string(80, 'w') + "x"); // the wrap at column 80 scrolls too
    EXPECT_EQ(s.takescrolled(), (std::vector<std::string>{""}));
}

TEST(Screen, ScrollbackKeepsTheNewestRows) {
    Screen s;
    for (std::size_t i = 0; i < Screen::scrollcap + Screen::rows + 5; ++i)
        type(s, std::to_string(i) + "\n");
    std::vector<std::string> gone = s.takescrolled();
    ASSERT_EQ(gone.size(), Screen::scrollcap);
    // With 25 rows, the first 24 newlines don't scroll, so scrollcap + 6 rows leave the top. The
    // oldest six, "0" to "5", are dropped.
    EXPECT_EQ(gone.front(), "6");
    EXPECT_EQ(gone.back(), std::to_string(Screen::scrollcap + 5));
}

} // namespace
