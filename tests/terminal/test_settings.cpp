/*
 * Writes small configuration files into a temporary directory, has Settings load them and compares
 * the resulting fields with tables of expected values. The tables pin down which keys count, how
 * numbers and line ends are read, and when built-in defaults apply. The line-kill key is checked
 * on its own, because it is honoured even in a file without qtime.
 */
#include <gtest/gtest.h>

#include <string>

#include "terminal/settings.h"
#include "testutil/tempdir.h"

namespace {

struct Expect {
    int port;
    std::int32_t qtime;
    const char *logname, *sumname, *logpath, *devname;
};

// The path is set before loadsettings runs. Null content leaves the file absent, while an empty
// string would create an empty one.
Settings load(const TempDir &dir, const char *content) {
    Settings s;
    s.cfgname = dir.file("dravik.cfg");
    if (content) dir.write("dravik.cfg", content);
    s.loadsettings();
    return s;
}

TEST(DravikSettings, ValuesAndDefaults) {
    // Expected whenever qtime is missing, even if every other key is given. Once qtime is present,
    // absent keys give 0 or an empty string instead.
    const Expect defaults{2, 120, "varlout.dat", "sumout.dat", "", "wan/WAN01"};
    struct {
        const char *name;
        const char *content; // nullptr: no file
        Expect e;
    } rows[] = {
        {"no file", nullptr, defaults},
        {"every key but qtime",
         "port=1\nlogname=a.dat\nsumname=b.dat\nlogpath=/l/\ndevname=wan/WAN02\n", defaults},
        {"all keys",
         "port=1\r\nlogname=a.dat\r\nsumname=b.dat\r\nlogpath=/l/\r\n"
         "devname=wan/WAN02\r\nqtime=60\r\n",
         {1, 60, "/l/a.dat", "/l/b.dat", "/l/", "wan/WAN02"}},
        {"qtime without port", "qtime=60\n", {0, 60, "", "", "", ""}},
        {"blanks and sign", "port= +2x\nqtime=  -5\nlogname=v.dat\n", {2, -5, "v.dat", "", "", ""}},
        {"empty qtime is a value", "qtime=\nport=2\n", {2, 0, "", "", "", ""}},
        {"first line wins", "qtime=1\nqtime=2\nport=3\n", {3, 1, "", "", "", ""}},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        TempDir dir;
        Settings s = load(dir, r.content);
        EXPECT_EQ(s.port, r.e.port);
        EXPECT_EQ(s.qtime, r.e.qtime);
        EXPECT_STREQ(s.logname, r.e.logname);
        EXPECT_STREQ(s.sumname, r.e.sumname);
        EXPECT_STREQ(s.logpath, r.e.logpath);
        EXPECT_STREQ(s.devname, r.e.devname);
    }
}

TEST(DravikSettings, ComposedNameThatDoesNotFitIsRefused) {
    TempDir dir;
    std::string path(70, 'p');
    Settings s =
        load(dir, ("qtime=1\nlogpath=" + path + "\nlogname=abcdefghij.dat\nsumname=s\n").c_str());
    EXPECT_STREQ(s.logname, ""); // 70 + 14 characters do not fit in 79
    EXPECT_EQ(std::string(s.sumname), path + "s");
}

} // namespace

namespace {

TEST(DravikSettings, LineKillKey) {
    struct {
        const char *content; // nullptr: no file
        // The caret form ignores case: X is 0x58, whose low five bits give 0x18. Decimal values
        // count from 1 to 127.
        unsigned char key;
    } rows[] = {
        {nullptr, 0x15},
        {"qtime=60\n", 0x15},
        {"qtime=60\nlinekill=^X\r\n", 0x18},
        {"linekill=^x\n", 0x18},
        {"linekill= ^[ \n", 0x1B},
        {"linekill=^?\n", 0x7F},
        {"linekill=21\n", 0x15},
        {"linekill=24\n", 0x18},
        {"linekill=127\n", 0x7F},
        // Not a key: Ctrl-U stays.
        {"linekill=\n", 0x15},
        {"linekill=0\n", 0x15},
        {"linekill=128\n", 0x15},
        {"linekill=99999999999999999999\n", 0x15},
        {"linekill=^@\n", 0x15},
        {"linekill=^1\n", 0x15},
        {"linekill=U\n", 0x15},
        {"linekill=-3\n", 0x15},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.content ? r.content : "no file");
        TempDir dir;
        // Compared as int so that a failure prints numbers, not raw characters.
        EXPECT_EQ(int(load(dir, r.content).linekill), int(r.key));
    }
}

} // namespace
