// The session log and the timestamps, through the console: the log holds the text the
// console shows (and what quiet mode keeps off it), line by line; the stamps go before
// each line on the screen and in the log.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <sys/stat.h>

#include "recorder.h"
#include "terminal/console.h"
#include "terminal/sessionlog.h"
#include "testutil/tempdir.h"

namespace {

const std::regex stamped(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d ([^\n]*)$)");

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1)
        out.push_back(text.substr(start, p - start));
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

class SessionLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        con.setrenderer(&rec);
        ASSERT_TRUE(con.sessionlog.open(name));
    }
    std::string log() {
        con.sessionlog.close();
        return TempDir::read(name);
    }
    TempDir dir;
    std::string name = dir.file("session.log");
    Recorder rec;
    Console con;
};

// What is shown, as text: Backspace takes back, CR and control characters are dropped.
TEST_F(SessionLogTest, TextOfWhatIsShown) {
    struct {
        const char *name;
        std::string shown;
        const char *logged;
    } rows[] = {
        {"lines", "one\ntwo\n", "one\ntwo\n"},
        {"CR dropped", "a\r\nb\n\r\n", "a\nb\n\n"},
        {"Backspace takes back", "sh vr\b \ber\n", "sh ver\n"},
        {"Backspace over two", "sh vx\b\b  \b\bver\n", "sh ver\n"},
        {"Backspace at the start of a line", "\b\bx\n", "x\n"},
        {"Tab kept, BEL and others dropped", "a\tb\a\x01\x7f\n", "a\tb\n"},
        {"an unfinished line at the end", "x\n[Save] bcc> ", "x\n[Save] bcc> "},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(con.sessionlog.open(dir.file(std::string(r.name) + ".log")));
        con.conprintf("%s", r.shown.c_str());
        con.sessionlog.close();
        EXPECT_EQ(TempDir::read(dir.file(std::string(r.name) + ".log")), r.logged);
    }
}

TEST_F(SessionLogTest, LinesReachTheFileAsTheyEnd) {
    con.conprintf("first\nsecond");
    EXPECT_EQ(TempDir::read(name), "first\n");
    con.putch('\n');
    EXPECT_EQ(TempDir::read(name), "first\nsecond\n");
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SessionLogTest, AppendsToAKeptLog) {
    con.conprintf("one\n");
    con.sessionlog.close();
    ASSERT_TRUE(con.sessionlog.open(name));
    con.conprintf("two\n");
    EXPECT_EQ(log(), "one\ntwo\n");
}

// Quiet mode keeps the device off the screen, not out of the log; screen control (the
// cursor, a clear screen) is not text.
TEST_F(SessionLogTest, WhatTheScreenDoesNotShow) {
    con.conprintf("shown ");
    con.logputch('h');
    con.logprintf("idden\n");
    con.gotoxy(5, 5);
    con.clrscr();
    con.conprintf("after\n");
    EXPECT_EQ(rec.log, "shown {goto 5,5}{clear}after\n");
    EXPECT_EQ(log(), "shown hidden\nafter\n");
}

TEST_F(SessionLogTest, StampsBeforeEachLineOnTheScreenAndInTheLog) {
    con.settimestamps(true);
    con.conprintf("one\n\ntwo\r\n  three");
    con.logprintf("\nhidden\n");
    con.settimestamps(false);
    con.conprintf("\nfour\n");
    std::vector<std::string> shown = lines(rec.log), logged = lines(log());
    std::smatch m;
    ASSERT_EQ(shown.size(), 5u) << rec.log;
    const char *bare[] = {"one", "", "two\r", "  three", "four"};
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(shown[i]);
        if (i == 1 || i == 4) {
            EXPECT_EQ(shown[i], bare[i]); // an empty line, and one after the stamps went off
            continue;
        }
        ASSERT_TRUE(std::regex_match(shown[i], m, stamped));
        EXPECT_EQ(m[1].str(), bare[i]);
    }
    ASSERT_EQ(logged.size(), 7u);
    const char *text[] = {"one", "", "two", "  three", "hidden", "", "four"};
    for (std::size_t i = 0; i < logged.size(); ++i) {
        SCOPED_TRACE(logged[i]);
        if (i == 1 || i >= 5) {
            EXPECT_EQ(logged[i], text[i]);
            continue;
        }
        ASSERT_TRUE(std::regex_match(logged[i], m, stamped));
        EXPECT_EQ(m[1].str(), text[i]);
    }
}

// Backspace never takes back a stamp.
TEST_F(SessionLogTest, BackspaceKeepsTheStamp) {
    con.settimestamps(true);
    con.conprintf("a\b\b\bb\n");
    std::smatch m;
    std::string all = log();
    std::string l = all.substr(0, all.size() - 1);
    ASSERT_TRUE(std::regex_match(l, m, stamped)) << all;
    EXPECT_EQ(m[1].str(), "b");
}

// State lines: the time in front on an interactive console only, and once with stamps on.
TEST_F(SessionLogTest, StateLines) {
    struct {
        bool interactive, stamps;
        bool timed;
    } rows[] = {
        {false, false, false}, {true, false, true}, {true, true, true}, {false, true, true}};
    for (const auto &r : rows) {
        SCOPED_TRACE(std::to_string(r.interactive) + std::to_string(r.stamps));
        rec.log.clear();
        con.setinteractive(r.interactive);
        con.settimestamps(r.stamps);
        con.conprintf("half");
        con.stateprintf("device back, polling\n");
        std::vector<std::string> l = lines(rec.log);
        ASSERT_EQ(l.size(), 2u) << rec.log;
        std::smatch m;
        if (r.timed) {
            ASSERT_TRUE(std::regex_match(l[1], m, stamped)) << l[1];
            EXPECT_EQ(m[1].str(), "device back, polling");
        } else {
            EXPECT_EQ(l[1], "device back, polling");
        }
    }
}

TEST(SessionLog, UnopenableFileSaysWhy) {
    SessionLog l;
    EXPECT_FALSE(l.open("/nonexistent-dir/x.log"));
    EXPECT_FALSE(l.isopen());
    EXPECT_EQ(l.error(), "No such file or directory");
    EXPECT_TRUE(l.put('x')); // nothing open: nothing to fail
}

TEST(SessionLog, AFailedWriteClosesTheLogAndTheConsoleSaysSo) {
    Recorder rec;
    Console con;
    con.setrenderer(&rec);
    ASSERT_TRUE(con.sessionlog.open("/dev/full"));
    con.conprintf("lost\n");
    EXPECT_FALSE(con.sessionlog.isopen());
    EXPECT_NE(rec.log.find("session log /dev/full: No space left on device; logging stopped\n"),
              std::string::npos)
        << rec.log;
}

} // namespace
