/*
 * Runs single operator command lines through userfunction and checks the text echoed and printed
 * along with the modes they change in the session. Keys go into a pipe that the console reads as
 * its keyboard, and a Recorder set as the renderer collects what the console shows. Most tests
 * write a whole line, Enter included, before the call, since userfunction reads in the same thread
 * and the open pipe would keep it waiting for a missing key. The lone ESC test types its Enter
 * from a second thread instead, and another test closes the pipe in the middle of a line.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>

#include "common/plovlib.h"
#include "recorder.h"
#include "terminal/clock.h"
#include "terminal/commands.h"
#include "terminal/console.h"
#include "terminal/keyread.h"
#include "terminal/session.h"
#include "testutil/wait.h"

namespace {

// Types keys on a pipe that stands in for the keyboard, then runs userfunction.
class Commands : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failure here is fatal, so gtest skips the test body but still calls TearDown.
        ASSERT_EQ(pipe(fds), 0);
        s.con.setkeyfd(fds[0]);
        s.con.setrenderer(&rec);
    }
    void TearDown() override {
        close(fds[0]);
        // The write end is -1 once a test has closed it; closing the old number again could hit a
        // descriptor opened since.
        if (fds[1] >= 0) close(fds[1]);
    }
    // When the keys are written before anything reads them, they have to fit the pipe's buffer;
    // the longest line here is 79 + 3 + 1 = 83 bytes.
    void type(const std::string &keys) {
        ASSERT_EQ(write(fds[1], keys.data(), keys.size()), ssize_t(keys.size()));
    }
    std::string run(const std::string &keys) {
        // Dropping the earlier record makes the result this command's output alone. Text for the
        // error stream goes to rec.errors and is not returned.
        rec.log.clear();
        type(keys);
        userfunction(s);
        return rec.log;
    }
    int fds[2] = {-1, -1};
    // Declared before the session, so that it is destroyed after the console that was given its
    // address.
    Recorder rec;
    Session s;
    // These refer into s and so must be declared after it.
    std::int16_t &statflag = s.state.statflag;
    std::int16_t &quietmode = s.state.quietmode;
};

TEST_F(Commands, CommandTable) {
    // A command that only sets a mode shows nothing but its echo, without a line end. An undefined
    // line is echoed, then repeated in the message, so an empty line gives just the message after
    // the line end. Case, a trailing blank and a tab all count in the match.
    struct {
        std::int16_t stat, quiet; // modes before
        const char *keys;
        const char *shown;
        std::int16_t statafter, quietafter;
    } rows[] = {
        {0, 0, "stat on\r", "stat on", 1, 0},
        {1, 0, "stat off\r", "stat off", 0, 0},
        {0, 0, "quiet on\r", "quiet on", 0, 1},
        {0, 1, "quiet off\r", "quiet off", 0, 0},
        {1, 0, "mode ?\r", "mode ?\nstat mode is on.\nquiet mode is off.\n\n", 1, 0},
        {0, 1, "mode ?\r", "mode ?\nstat mode is off.\nquiet mode is on.\n\n", 0, 1},
        {0, 0, "\r", "\n - undefined user command.\n\r\n", 0, 0},
        {0, 0, "Stat on\r", "Stat on\nStat on - undefined user command.\n\r\n", 0, 0},
        {0, 0, "stat on \r", "stat on \nstat on  - undefined user command.\n\r\n", 0, 0},
        {0, 0, "stat\ton\r", "stat\ton\nstat\ton - undefined user command.\n\r\n", 0, 0},
        // Cursor and function keys are dropped whole, wherever they come in the line.
        {0, 0, "stat\x1b[D\x1b[C on\r", "stat on", 1, 0},
        {0, 0, "\x1bOPquiet on\x1b[1~\r", "quiet on", 0, 1},
        {0, 0, "\x1b[15~mode ?\r", "mode ?\nstat mode is off.\nquiet mode is off.\n\n", 0, 0},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.keys);
        // The rows share one session, so both modes are set anew and no row depends on the one
        // before.
        statflag = r.stat;
        quietmode = r.quiet;
        EXPECT_EQ(run(r.keys), r.shown);
        EXPECT_EQ(statflag, r.statafter);
        EXPECT_EQ(quietmode, r.quietafter);
    }
}

// Backspace and DEL take back one character, Ctrl-U the whole line (the command stays
// open), Ctrl-W the last word with the blanks after it; each on the screen too, where
// the line shows what is stored.
TEST_F(Commands, LineEditing) {
    // "stat oxn" less two characters is "stat o", and the n completes "stat on". In "quiet stat"
    // with two blanks, the first Ctrl-W leaves "quiet " and the second leaves nothing.
    struct {
        const char *name;
        const char *keys;
        const char *screen; // row 1 at the end: the line as it was run
        std::int16_t statafter, quietafter;
        bool undefined;
    } rows[] = {
        {"Backspace", "stat oxn\b\bn\r", "stat on", 1, 0, false},
        {"DEL", "quiet onn\x7f\r", "quiet on", 0, 1, false},
        {"Backspace on an empty line", "\b\bstat on\r", "stat on", 1, 0, false},
        {"more Backspaces than characters", "ab\b\b\b\bquiet on\r", "quiet on", 0, 1, false},
        {"Ctrl-U", "quiet on\x15stat on\r", "stat on", 1, 0, false},
        {"Ctrl-U, then Enter", "stat on\x15\r", "", 0, 0, true},
        {"Ctrl-W", "stat offf\x17on\r", "stat on", 1, 0, false},
        {"Ctrl-W takes the blanks after the word", "quiet stat  \x17\x17quiet on\r", "quiet on", 0,
         1, false},
        {"Ctrl-W on an empty line", "\x17stat on\r", "stat on", 1, 0, false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        statflag = quietmode = 0;
        // Puts the command's echo on row 1 of the screen. It comes before run(), which then drops
        // the "{clear}" from the record.
        s.con.clrscr();
        std::string shown = run(r.keys);
        EXPECT_EQ(s.con.screen.row(1), r.screen);
        EXPECT_EQ(statflag, r.statafter);
        EXPECT_EQ(quietmode, r.quietafter);
        EXPECT_EQ(shown.find("undefined user command") != std::string::npos, r.undefined) << shown;
    }
}

TEST_F(Commands, NulKeyMakesTheLineDiffer) {
    // The length is given because a plain literal would end at the NUL and lose the Enter: 7
    // characters, the NUL and the CR make 9.
    std::string out = run(std::string("stat on\0\r", 9));
    EXPECT_EQ(statflag, 0);
    EXPECT_NE(out.find("undefined user command"), std::string::npos);
}

TEST_F(Commands, StatOnSetsThePollTime) {
    // Starts from 0, so a time left unset fails the lower bound; the clock readings before and
    // after the command enclose the right value.
    s.state.time1 = 0;
    std::int64_t before = readclock();
    run("stat on\r");
    EXPECT_GE(s.state.time1, before);
    EXPECT_LE(s.state.time1, readclock());
}

TEST_F(Commands, LineHoldsAtMost79Characters) {
    std::string line(79, 'a');
    // Of the 82 characters typed, b, c and d are neither echoed nor stored, and the Enter still
    // ends the line.
    std::string out = run(line + "bcd\r");
    EXPECT_EQ(out, line + "\n" + line + " - undefined user command.\n\r\n");
}

// ESC with nothing after it is an ordinary key in a command line: echoed and stored, so
// the line matches nothing.
TEST_F(Commands, LoneEscapeIsStoredLikeAnyControlKey) {
    // The Enter comes well after the ESC, as a person types it: only once the key reader
    // has given up waiting for the rest of a sequence and echoed the ESC.
    struct EchoWatch : Recorder {
        void put(unsigned char c, bool err) override {
            Recorder::put(c, err);
            if (c == 0x1b) escshown = true;
        }
        // Atomic because the typist thread polls it while the test's thread, inside userfunction,
        // sets it.
        std::atomic<bool> escshown{false};
    } watch;
    s.con.setrenderer(&watch);
    type("stat on\x1b");
    // userfunction holds this thread until the line ends, so the Enter has to come from another
    // one.
    std::thread typist([&] {
        waitfor([&] { return watch.escshown.load(); });
        type("\r");
    });
    userfunction(s);
    typist.join();
    EXPECT_EQ(watch.log, "stat on\x1b\nstat on\x1b - undefined user command.\n\r\n");
    EXPECT_EQ(statflag, 0);
}

TEST_F(Commands, EndOfKeysDropsTheCommand) {
    type("stat o");
    // The reader gets "stat o" and then the end of the keys: no command is run and no message is
    // printed.
    close(fds[1]);
    fds[1] = -1;
    userfunction(s);
    EXPECT_EQ(statflag, 0);
    EXPECT_EQ(rec.log, "stat o");
}

TEST_F(Commands, HelpPrintsTheParameterPage) {
    // The fields are set directly, with no settings file read and no serial line opened, which is
    // why the page says "no device". The whole page is compared, so a change of its wording or
    // order must be made here too.
    Settings &c = s.settings;
    c.port = 2;
    copytext(c.devname, "wan/WAN01");
    c.qtime = 120;
    copytext(c.logpath, "/var/log/");
    copytext(c.logname, "/var/log/varlout.dat");
    copytext(c.sumname, "/var/log/sumout.dat");
    copytext(s.state.lognamenew, "/var/log/05 12026.log");
    EXPECT_EQ(run("help\r"), "help"
                             "Program Parameters:\n"
                             "  Comm port: 2\n"
                             "  Serial line: no device, 9600 8N1\n"
                             "  Device port: wan/WAN01\n"
                             "  Query loop time: 120\n"
                             "  Log file path: /var/log/\n"
                             "  Log file name: /var/log/varlout.dat\n"
                             "  Sum stat file name: /var/log/sumout.dat\n"
                             "  Daily log file name: /var/log/05 12026.log\n\n"
                             "BCC additional commands:\n"
                             "  Esc - terminate programm\n"
                             "  Ctrl-T ? - the command keys.\n"
                             "  $stat on|off - write device statistics mode on|off.\n"
                             "  $quiet on|off - quiet mode on|off.\n"
                             "  $mode ? - show program mode.\n"
                             "  $help - this page.\n\n");
}

} // namespace
