// Key sequences after an ESC key, read from a pipe that stands in for the keyboard.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "terminal/console.h"
#include "terminal/keyread.h"

namespace {

struct Keys {
    Keys() {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which gtest
        // does not allow in a constructor.
        EXPECT_EQ(pipe(fds), 0);
        con.setkeyfd(fds[0]);
    }
    ~Keys() {
        close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
    }
    void type(const std::string &k) {
        EXPECT_EQ(write(fds[1], k.data(), k.size()), ssize_t(k.size()));
    }
    void end() {
        close(fds[1]);
        fds[1] = -1;
    }
    // What follows: the keys still waiting, read until the pipe is empty.
    std::string rest() {
        std::string r;
        // kbhit is asked first because getch on an empty pipe with its write end open would wait.
        while (con.kbhit())
            r += char(con.getch());
        return r;
    }
    int fds[2] = {-1, -1};
    Console con;
};

TEST(KeyRead, SequencesAfterAnEscKey) {
    // The ESC itself is not typed, as keysequencetail starts with the key after it. Keys past the
    // end of a sequence stay in the pipe. The runaway row is cut at '[' and keyseqcap - 2 digits,
    // keyseqcap - 1 characters in all, and the other digits are left as ordinary keys.
    struct {
        const char *name;
        std::string after; // typed after the ESC, at once
        std::string tail, rest;
    } rows[] = {
        {"Up", "[A", "[A", ""},
        {"Down, then a letter", "[Bx", "[B", "x"},
        {"F1", "OP", "OP", ""},
        {"Home", "[H", "[H", ""},
        {"Home (vt)", "[1~", "[1~", ""},
        {"F5 and Enter", "[15~\r", "[15~", "\r"},
        {"Ctrl-Right", "[1;5C", "[1;5C", ""},
        {"Alt-x", "xy", "x", "y"},
        {"ESC ESC", "\x1b[A", "\x1b", "[A"},
        {"runaway", "[" + std::string(30, '1'), "[" + std::string(keyseqcap - 2, '1'),
         std::string(30 - (keyseqcap - 2), '1')},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        Keys k;
        k.type(r.after);
        EXPECT_EQ(keysequencetail(k.con), r.tail);
        EXPECT_EQ(k.rest(), r.rest);
    }
}

TEST(KeyRead, LoneEscape) {
    {
        SCOPED_TRACE("nothing follows");
        Keys k;
        // The write end is open, so no end of the keys comes and only the wait running out can end
        // the call.
        EXPECT_EQ(keysequencetail(k.con, 10), "");
    }
    {
        SCOPED_TRACE("the keys end");
        Keys k;
        k.end();
        EXPECT_EQ(keysequencetail(k.con), "");
    }
    {
        SCOPED_TRACE("a sequence broken off is passed on as far as it came");
        Keys k;
        k.type("[1;");
        EXPECT_EQ(keysequencetail(k.con, 10), "[1;");
    }
}

} // namespace
