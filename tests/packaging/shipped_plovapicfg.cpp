// The JSON interface's settings file that the package ships (/etc/varlmon/plovapi.cfg,
// linked into the interface's working directory), read with the interface's own reader.
#include <gtest/gtest.h>

#include <string>

#include "api/apidevice.h"
#include "packaging/cfglines.h"

namespace {

const std::set<std::string> plovapikeys = {"devices=", "reporturl=", "cachedir="};

TEST(ShippedPlovapiCfg, EveryValueAsMeant) {
    ApiSite site = readapisite(std::string(VARLMON_SRC) + "/packaging/files");
    // The settings of every device that varlmon-device makes.
    EXPECT_EQ(site.devices, "/etc/varlmon/");
    // Relative to the start page at /varlmon/, where lighttpd runs each device's report.
    EXPECT_EQ(reportaddress(site, "lab-2"), "lab-2/cgi-bin/plovix");
    // The folder varlmon-device makes for each device's ledger (owned by the web server's
    // user), outside the logs that the clean-up of old daily logs ages.
    EXPECT_EQ(site.cachedir, "/var/cache/varlmon/");
}

TEST(ShippedPlovapiCfg, CommentsHoldNoKeys) {
    for (const std::string &fault : shipped::shapefaults(shipped::path("plovapi.cfg"), plovapikeys))
        ADD_FAILURE() << fault;
}

} // namespace
