// The terminal's status file: its text both ways, the texts a reader refuses, and the
// whole-file replacement that readers rely on.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "common/termstatus.h"
#include "testutil/tempdir.h"

namespace {

TEST(TermStatus, EveryStateBackAsWritten) {
    for (TermState st : {TermState::polling, TermState::waiting, TermState::portrefused,
                         TermState::statoff, TermState::ending}) {
        TermStatus s{st, 1766703600, 1766703610, "/dev/serial/by-id/usb-A B-if00", ""};
        if (st == TermState::portrefused) s.reason = "no permission (owner root, group root)";
        SCOPED_TRACE(termstatename(st));
        EXPECT_EQ(parsetermstatus(termstatustext(s)), s);
    }
}

TEST(TermStatus, TheTextAsReadersSeeIt) {
    TermStatus s{TermState::waiting, 100, 110, "/dev/tty\nUSB0", "a\rb"};
    // A line end inside a value cannot start a line of its own.
    EXPECT_EQ(termstatustext(s), "state=waiting for the device\nsince=100\nheartbeat=110\n"
                                 "path=/dev/tty USB0\nreason=a b\n");
}

TEST(TermStatus, WhatAReaderTakesAndRefuses) {
    struct {
        const char *name;
        std::string text;
        bool taken;
    } rows[] = {
        {"keys in another order, CR LF, an unknown key",
         "heartbeat=5\r\nextra=1\r\nstate=polling\r\nsince=4\r\n", true},
        {"only the state", "state=statistics off", true},
        {"no state", "since=1\nheartbeat=2\n", false},
        {"empty", "", false},
        {"an unknown state", "state=sleeping\nsince=1\n", false},
        {"a state in other letters", "state=Polling\n", false},
        {"a time with a letter", "state=polling\nsince=12x\n", false},
        {"an empty time", "state=polling\nheartbeat=\n", false},
        {"a time past 64 bits", "state=polling\nsince=99999999999999999999\n", false},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(parsetermstatus(r.text).has_value(), r.taken);
    }
    auto s = parsetermstatus("heartbeat=5\nstate=port refused\nsince=4\nreason=busy\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(*s, (TermStatus{TermState::portrefused, 4, 5, "", "busy"}));
}

TEST(TermStatus, WrittenWholeOverTheOldFile) {
    TempDir dir;
    std::string file = dir.file(termstatusname);
    TermStatus a{TermState::polling, 1, 2, "/dev/ttyS0", ""};
    TermStatus b{TermState::waiting, 3, 4, "/dev/ttyS0", ""};
    ASSERT_TRUE(writetermstatus(file, a));
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    ASSERT_TRUE(writetermstatus(file, b));
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    // A new file took the name: a reader holding the old one reads it whole.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(readtermstatus(file), b);
    EXPECT_FALSE(std::filesystem::exists(file + ".new"));

    // Where it cannot be written the old file stays as it was.
    std::filesystem::create_directory(file + ".new");
    EXPECT_FALSE(writetermstatus(file, a));
    EXPECT_EQ(readtermstatus(file), b);

    EXPECT_EQ(readtermstatus(dir.file("none")), std::nullopt);
    EXPECT_EQ(readtermstatus(dir.write("big", "state=polling\n" + std::string(70000, 'x'))),
              std::nullopt);
    EXPECT_EQ(readtermstatus(dir.write("junk", "not a status\n")), std::nullopt);
}

} // namespace
