// The terminal's settings file that the package ships for the device "default", read
// with the terminal's own settings reader and the serial back end's device lookup.
#include <gtest/gtest.h>

#include <string>

#include "packaging/cfglines.h"
#include "terminal/serial/linuxtty.h"
#include "terminal/settings.h"
#include "testutil/tempdir.h"

namespace {

const std::set<std::string> dravikkeys = {
    "port=", "com1=", "com2=", "logpath=", "logname=", "sumname=", "devname=", "qtime="};

// Reads file as dravik does at start-up (--config file).
Settings load(const std::string &file) {
    Settings s;
    s.cfgname = file;
    s.loadsettings();
    return s;
}

class ShippedDravikCfg : public ::testing::Test {
  protected:
    std::string file = shipped::path("dravik.cfg");
};

TEST_F(ShippedDravikCfg, EveryValueAsMeant) {
    Settings s = load(file);
    EXPECT_EQ(s.port, 1);
    EXPECT_STREQ(s.logpath, "/var/lib/varlmon/default/logs/");
    EXPECT_STREQ(s.logname, "/var/lib/varlmon/default/logs/varlout.dat");
    EXPECT_STREQ(s.sumname, "/var/lib/varlmon/default/logs/sumout.dat");
    EXPECT_STREQ(s.devname, "wan/WAN01");
    EXPECT_EQ(s.qtime, 120);

    LinuxSerial serial;
    serial.setconfigfile(file);
    EXPECT_EQ(serial.devicepath(1), "/dev/ttyUSB0");
    EXPECT_EQ(serial.devicepath(2), "/dev/ttyS1"); // not set: the back end's own default
}

TEST_F(ShippedDravikCfg, CommentsHoldNoKeys) {
    for (const std::string &fault : shipped::shapefaults(file, dravikkeys))
        ADD_FAILURE() << fault;
}

// The device script takes names of up to 32 characters: every name the terminal
// composes for such a device, the daily logs' included, still fits its buffer.
TEST_F(ShippedDravikCfg, LongestDeviceNameFits) {
    TempDir dir;
    const std::string name(32, 'n');
    std::string cfg = dir.write("dravik.cfg", shipped::fordevice(TempDir::read(file), name));
    Settings s = load(cfg);
    const std::string logs = "/var/lib/varlmon/" + name + "/logs/";
    EXPECT_EQ(s.logpath, logs);
    EXPECT_EQ(s.logname, logs + "varlout.dat");
    EXPECT_EQ(s.sumname, logs + "sumout.dat");
    char daily[80];
    EXPECT_TRUE(s.withpath(daily, "19121999.log"));
    EXPECT_EQ(daily, logs + "19121999.log");
}

} // namespace
