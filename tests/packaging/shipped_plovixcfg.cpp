// The report's settings file that the package ships for the device "default", read
// with the report's own settings reader (plovix.cfg in the working directory), and
// checked against the terminal's file beside it and the web server's addresses.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "common/config.h"
#include "packaging/cfglines.h"
#include "report/settings.h"
#include "testutil/indir.h"
#include "testutil/tempdir.h"

namespace {

const std::set<std::string> plovixkeys = {"logpath=",     "logname=", "sumname=",   "outpath=",
                                          "outvirtpath=", "qtime=",   "bandwidth=", "imagemode="};

const std::string plovixfile = shipped::path("plovix.cfg");
const std::string dravikfile = shipped::path("dravik.cfg");

TEST(ShippedPlovixCfg, EveryValueAsMeant) {
    InDir in;
    in.dir.write("plovix.cfg", TempDir::read(plovixfile));
    Settings s;
    getsettings(s);
    EXPECT_STREQ(s.logpath, "/var/lib/varlmon/default/logs/");
    EXPECT_STREQ(s.logname, "varlout.dat");
    EXPECT_STREQ(s.sumname, "sumout.dat");
    EXPECT_STREQ(s.outpath, "/var/lib/varlmon/default/images/plovixout.gif");
    EXPECT_STREQ(s.outvirtpath, "/varlmon/default/images/plovixout.gif");
    EXPECT_EQ(s.qtime, 120);
    EXPECT_EQ(s.bandwidth, 64000);
    EXPECT_TRUE(s.inlineimage);
}

TEST(ShippedPlovixCfg, CommentsHoldNoKeys) {
    for (const std::string &fault : shipped::shapefaults(plovixfile, plovixkeys))
        ADD_FAILURE() << fault;
}

// The report reads the files the terminal writes and measures each interval against
// the terminal's poll interval: a qtime of its own would scale every column.
TEST(ShippedPlovixCfg, AgreesWithTheTerminal) {
    InDir in;
    in.dir.write("plovix.cfg", TempDir::read(plovixfile));
    Settings s;
    getsettings(s);
    for (const char *key : {"logpath=", "logname=", "sumname=", "qtime="}) {
        const char *value = getconfigvalue(dravikfile.c_str(), key);
        ASSERT_NE(value, nullptr) << key;
        std::string terminal = value; // the next read reuses the reader's buffer
        std::string report = getconfig(key);
        EXPECT_EQ(report, terminal) << key;
    }
    EXPECT_EQ(std::to_string(s.qtime), getconfigvalue(dravikfile.c_str(), "qtime="));
}

// lighttpd serves /varlmon/NAME/images/ from /var/lib/varlmon/NAME/images/: the
// address the page shows must be where the report writes the image, for the
// shipped device and for one with the longest name the device script takes.
TEST(ShippedPlovixCfg, ImageAddressIsWhereTheImageIs) {
    const std::string longest(32, 'n');
    for (const std::string &name : {std::string("default"), std::string("lab-2"), longest}) {
        SCOPED_TRACE(name);
        InDir in;
        in.dir.write("plovix.cfg", shipped::fordevice(TempDir::read(plovixfile), name));
        Settings s;
        getsettings(s);
        EXPECT_EQ(std::string(s.outvirtpath), "/varlmon/" + name + "/images/plovixout.gif");
        EXPECT_EQ(std::string(s.outpath), "/var/lib" + std::string(s.outvirtpath));
        EXPECT_EQ(std::string(s.logpath), "/var/lib/varlmon/" + name + "/logs/");
    }
}

} // namespace
