// The report's settings from "plovix.cfg" in the working directory, and ulmaxvalue.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <unistd.h>

#include "report/settings.h"
#include "testutil/indir.h"
#include "testutil/tempdir.h"

namespace {

// A missing file is not an error: a lookup gives an empty string, not a null pointer, which
// EXPECT_STREQ would tell apart, and every setting except logpath then gets a non-empty or
// non-zero default.
TEST(Settings, DefaultsWithoutAFile) {
    InDir in;
    EXPECT_STREQ(getconfig("logpath="), "");
    Settings s;
    getsettings(s);
    EXPECT_STREQ(s.logpath, "");
    EXPECT_STREQ(s.logname, "varlout.dat");
    EXPECT_STREQ(s.sumname, "sumout.dat");
    EXPECT_STREQ(s.outpath, "plovixout.gif");
    EXPECT_STREQ(s.outvirtpath, "/images/plovixout.gif");
    EXPECT_EQ(s.qtime, 120);
    EXPECT_EQ(s.bandwidth, 64000);
}

TEST(Settings, ValuesFromTheFile) {
    InDir in;
    // The expected strings carry no \r, so the line end must be cut off without trimming the space
    // before it. The number stops at the first non-digit, so 60x gives 60.
    in.dir.write("plovix.cfg", "logpath=/data/logs/\r\n"
                               "logname=a.dat\r\n"
                               "sumname=s 1.dat \r\n" // spaces are kept
                               "outpath=\r\n"         // empty: default
                               "logname=b.dat\r\n"    // later lines are never seen
                               "qtime=60x\r\n"
                               "outvirtpath=/img/c.gif\r\n"
                               "bandwidth=128000"); // no line end
    Settings s;
    getsettings(s);
    EXPECT_STREQ(s.logpath, "/data/logs/");
    EXPECT_STREQ(s.logname, "a.dat");
    EXPECT_STREQ(s.sumname, "s 1.dat ");
    EXPECT_STREQ(s.outpath, "plovixout.gif");
    EXPECT_STREQ(s.outvirtpath, "/img/c.gif");
    EXPECT_EQ(s.qtime, 60);
    EXPECT_EQ(s.bandwidth, 128000);
}

// A written 0 and a word without digits both end as the default, so a zero cannot be set from the
// file. The lines here end in a bare \n.
TEST(Settings, NumbersThatReadAsZeroTakeTheDefault) {
    InDir in;
    in.dir.write("plovix.cfg", "qtime=0\nbandwidth=fast\n");
    Settings s;
    getsettings(s);
    EXPECT_EQ(s.qtime, 120);
    EXPECT_EQ(s.bandwidth, 64000);
}

TEST(Settings, Maxvalue) {
    struct M {
        std::int32_t qtime, bandwidth;
        std::uint32_t want;
    };
    // The result is bandwidth / 8 * qtime in 32 unsigned bits: 64007 / 8 = 8000, times 120 =
    // 960000. For INT32_MAX, 268435455 * 86400 leaves 2^32 - 86400, and -1 * 8000 wraps to 2^32 -
    // 8000.
    for (const M &m : std::initializer_list<M>{
             {120, 64000, 960000},
             {120, 64007, 960000}, // the division truncates first
             {120, 2048000, 30720000},
             {120, 7, 0},                     // below one byte a second
             {86400, INT32_MAX, 4294880896u}, // product modulo 2^32
             {-1, 64000, 4294959296u},
         })
        EXPECT_EQ(getmaxvalue(m.qtime, m.bandwidth), m.want) << m.qtime << " " << m.bandwidth;
}

} // namespace
