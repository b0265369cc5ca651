// Query decoding, parameter picking, the request fields and the choice of the scan path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"
#include "report/query.h"
#include "report/request.h"

namespace {

// Follows a request from the raw query text to the path of the log to scan. getnormpar decodes the
// whole query first, getquery picks single values out of the decoded text, and getrequest fills a
// Request with them. makescanpath then joins that Request with the Settings into one path and
// tells whether it may be opened. Because decoding comes before picking, an encoded "&" separates
// values just like a plain one.
struct Case {
    const char *in;
    std::string want;
};

TEST(Getnormpar, DecodesPlusAndPercent) {
    const std::vector<Case> cases = {
        {"a+b", "a b"},
        {"%41%62c", "Abc"},
        {"%3d%3D", "=="},
        {"x%26y%20z", "x&y z"},
        {"%4gx", "\x04x"},   // leading hex digits of the two: "4"
        {"a%zzb", "a"},      // no hex digit: a zero character ends the text
        {"a%+1b", "a"},      // a sign is not a digit here
        {"%7e%ff", "~\xff"}, // low 8 bits as one character
        {"a%4", "a\x04"},    // one character left: read only that one
        {"ab%", "ab"},       // nothing left behind the "%"
        {"%%41", ""},        // the second "%" is no digit: value 0 ends the text
        {"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(std::string(getnormpar(c.in)), c.want) << c.in;
    }
    // A null query reads as an empty one; getenv returns null for a variable that is not set.
    EXPECT_STREQ(getnormpar(nullptr), "");
}

TEST(Getnormpar, CutsAnOverlongQuery) {
    std::string raw(5000, 'q');
    EXPECT_EQ(std::string(getnormpar(raw.c_str())), std::string(1023, 'q'));
    // A "%" right at the cut reads nothing past the copied text.
    std::string cut = std::string(1022, 'q') + "%41";
    // The 1022 letters and the "%" fill the 1023 characters kept, so "41" is cut off. The "%" then
    // has no digit behind it and ends the text.
    EXPECT_EQ(std::string(getnormpar(cut.c_str())), std::string(1022, 'q'));
}

// The name is matched anywhere in the text, so "action=" is found inside "xaction=" and gives "a".
// A missing name and an empty value both give an empty text.
TEST(Getquery, PicksTheValueBehindTheFirstOccurrence) {
    struct Q {
        const char *query, *name;
        // When false, a space ends the value as "&" and a line feed do; when true, a space stays
        // part of it, as names like "05 11999.log" need.
        bool keepspaces;
        const char *want;
    };
    const std::vector<Q> cases = {
        {"xaction=a&action=b", "action=", false, "a"},
        {"action=rxloaddyn&vgrid=on", "action=", false, "rxloaddyn"},
        {"logfile=my log", "logfile=", false, "my"},
        {"logfile=my log&x=1", "logfile=", true, "my log"},
        {"logfile=05 11999.log", "logfile=", true, "05 11999.log"},
        {"action=a\nb", "action=", false, "a"},
        {"logfile=a b\nc", "logfile=", true, "a b"},
        {"action=&days=3", "action=", false, ""},
        {"days=3", "action=", false, ""},
        {"", "action=", false, ""},
    };
    for (const Q &c : cases)
        EXPECT_STREQ(getquery(c.query, c.name, c.keepspaces), c.want) << c.query;
}

TEST(Getrequest, ValuesSwitchesAndNumbers) {
    Request r;
    getrequest(r, getnormpar("hgrid=off&action=sumtotalload&days=%2B12x&dates=&time=09%3A30"
                             "&datefrom=05/01/1999&date=today&logfile=05+11999.log"));
    EXPECT_STREQ(r.action, "sumtotalload");
    EXPECT_STREQ(r.hgrid, "on"); // presence counts, not the value
    EXPECT_STREQ(r.vgrid, "off");
    EXPECT_STREQ(r.activelog, "off");
    EXPECT_STREQ(r.dates, "on");
    EXPECT_STREQ(r.time, "09:30");
    // "dates=" and "datefrom=" stand earlier in the query and must not be taken for this field.
    EXPECT_STREQ(r.date, "today");
    EXPECT_STREQ(r.datefrom, "05/01/1999");
    EXPECT_STREQ(r.logfile, "05 11999.log");
    // "%2B12x" decodes to "+12x": the sign is accepted and the number stops at the "x". A bare "+"
    // would have become a space.
    EXPECT_EQ(r.days, 12);
    EXPECT_TRUE(summode(r));

    // The same Request is filled again, so values of the first call must not survive: hgrid goes
    // from "on" back to "off" and days from 12 to 0.
    getrequest(r, getnormpar("vgrid=&activelog=&action=SUMTOTALLOAD&logfile=a%26b&days=x"));
    EXPECT_STREQ(r.hgrid, "off");
    EXPECT_STREQ(r.vgrid, "on");
    EXPECT_STREQ(r.activelog, "on");
    // An absent dates is an empty text, unlike the other switches, which read "off".
    EXPECT_STREQ(r.dates, "");
    EXPECT_STREQ(r.logfile, "a"); // an encoded "&" ends the value
    EXPECT_EQ(r.days, 0);
    EXPECT_FALSE(summode(r)); // comparisons are case-sensitive
}

TEST(Getrequest, OverlongValuesAreCutToTheirFields) {
    Request r;
    std::string q = "action=" + std::string(300, 'a') + "&time=" + std::string(300, 't') +
                    "&logfile=" + std::string(300, 'l') + "&datefrom=" + std::string(300, 'd');
    // The query has 1232 characters and getnormpar keeps 1023. That leaves 91 of the 300 "d",
    // still more than the 79 that datefrom holds.
    getrequest(r, getnormpar(q.c_str()));
    EXPECT_EQ(std::string(r.action), std::string(19, 'a'));
    EXPECT_EQ(std::string(r.time), std::string(29, 't'));
    EXPECT_EQ(std::string(r.logfile), std::string(79, 'l'));
    EXPECT_EQ(std::string(r.datefrom), std::string(79, 'd'));
}

TEST(Plainfilename, RefusesPathsAndDotNames) {
    // Dots are refused only when the whole name is "." or "..", so "..." and "a..b" pass.
    for (const char *ok : {"x.log", "05 11999.log", "...", ".hidden", "a..b"})
        EXPECT_TRUE(plainfilename(ok)) << ok;
    for (const char *bad :
         {"", ".", "..", "../x", "/etc/passwd", "sub/x.log", "c:\\logs\\x.log", "a\\b"})
        EXPECT_FALSE(plainfilename(bad)) << bad;
}

// Sum mode comes first and ignores logfile; next the presence of activelog selects logname, even
// as "activelog=off"; only then does logfile count. Outside sum mode a complete path gets no
// logpath in front, whereas sumname is appended to logpath even when it holds a backslash.
TEST(Makescanpath, ChoosesAndComposesThePath) {
    struct P {
        const char *query, *logpath, *logname, *sumname;
        const char *want;
        // The expected return value. The path is filled in when this is false too, so that the
        // page can show the refused name.
        bool allowed;
    };
    const std::vector<P> cases = {
        {"", "", "varlout.dat", "sumout.dat", "varlout.dat", true},
        {"", "logs/", "varlout.dat", "sumout.dat", "logs/varlout.dat", true},
        {"logfile=x.log", "c:\\logs\\", "varlout.dat", "s", "c:\\logs\\x.log", true},
        {"logfile=05+11999.log", "logs/", "v", "s", "logs/05 11999.log", true},
        {"logfile=x.log&activelog=", "logs/", "v.dat", "s", "logs/v.dat", true},
        {"activelog=off&logfile=../x", "logs/", "v.dat", "s", "logs/v.dat", true},
        // A logfile that is not a plain name: shown, never opened.
        {"logfile=c:\\logs\\x.log", "logs/", "v", "s", "c:\\logs\\x.log", false},
        {"logfile=../varlout.dat", "logs/", "v", "s", "logs/../varlout.dat", false},
        {"logfile=%2Fetc%2Fpasswd", "logs/", "v", "s", "/etc/passwd", false},
        {"logfile=..", "logs/", "v", "s", "logs/..", false},
        // The settings are trusted: a backslash or a leading '/' makes a complete path.
        {"", "logs/", "/var/log/v.dat", "s", "/var/log/v.dat", true},
        {"", "logs/", "d:\\v.dat", "s", "d:\\v.dat", true},
        {"", "logs/", "sub/v.dat", "s", "logs/sub/v.dat", true},
        // Sum mode: always logpath and sumname.
        {"action=sumtotalload&logfile=../x", "logs/", "v", "s.dat", "logs/s.dat", true},
        {"action=sumtotalload", "logs/", "v", "d:\\s.dat", "logs/d:\\s.dat", true},
    };
    for (const P &c : cases) {
        Request r;
        Settings s{};
        getrequest(r, getnormpar(c.query));
        copytext(s.logpath, c.logpath);
        copytext(s.logname, c.logname);
        copytext(s.sumname, c.sumname);
        char path[80];
        EXPECT_EQ(makescanpath(path, r, s), c.allowed) << c.query;
        EXPECT_STREQ(path, c.want) << c.query;
    }
}

TEST(Makescanpath, AnOverlongPathIsCut) {
    Request r;
    Settings s{};
    // 79 characters are the most the logfile field keeps, so the loss seen below comes from
    // composing the path.
    std::string q = "logfile=" + std::string(79, 'f');
    getrequest(r, getnormpar(q.c_str()));
    copytext(s.logpath, std::string(60, 'p').c_str());
    char path[80];
    // Cutting is no refusal: 60 + 79 characters are shortened to the 79 that fit before the end
    // zero, which leaves 19 of the name.
    EXPECT_TRUE(makescanpath(path, r, s));
    EXPECT_EQ(std::string(path), std::string(60, 'p') + std::string(19, 'f'));
}

} // namespace
