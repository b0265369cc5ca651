// The metrics of a host where the web server may not enter one device's folder (an
// operator made it 0700): the scrape still answers with every other device's figures,
// and the locked device shows as a poller that is not current, so the alert names it.
// Run as the built CGI program through setpriv as user nobody when the tests run as root
// (root enters every folder), else as the test's own user with the folder at mode 0000.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "api/apifixture.h"
#include "harden/harness.h"

namespace {

// Every line of the exposition text that names device.
std::vector<std::string> lineswith(const std::string &body, const std::string &device) {
    std::vector<std::string> out;
    std::string key = "{device=\"" + device + "\"}";
    std::size_t start = 0;
    for (std::size_t end; (end = body.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = body.substr(start, end - start);
        if (line.find(key) != std::string::npos) out.push_back(line);
    }
    return out;
}

TEST(MetricsAccess, ADeviceFolderTheServerMayNotEnterSpoilsNoOtherDevice) {
    const bool root = geteuid() == 0;
    if (root && !harden::canbenobody()) GTEST_SKIP() << "setpriv is needed to run as nobody";
    ApiSiteDir site;
    std::string logs = site.device("good", "qtime=120\n");
    site.dir().write("logs/good/varlout.dat", makelog({{1000000, 100, 200}, {1000120, 400, 500}}));
    site.device("locked", "qtime=120\n");

    // Everything readable for nobody but the locked device's folder.
    for (auto &e : std::filesystem::recursive_directory_iterator(site.dir().path()))
        chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    chmod(site.dir().path().c_str(), 0755);
    std::string locked = site.dir().file("devs/locked");
    ASSERT_EQ(chmod(locked.c_str(), root ? 0700 : 0000), 0);

    harden::Options o;
    o.argv = {bin("plovapi")};
    o.env = {{"QUERY_STRING", "view=metrics"}, {"REQUEST_METHOD", "GET"}, {"TZ", "UTC"}};
    o.cwd = site.dir().path();
    o.asnobody = root;
    harden::Result r = harden::run(o);
    chmod(locked.c_str(), 0755); // so the fixture can remove it

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Content-Type: text/plain", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("varlmon_rx_bytes_total{device=\"good\"} 300\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(lineswith(r.out, "locked"),
              std::vector<std::string>{"varlmon_poller_current{device=\"locked\"} 0"})
        << r.out;

    // Asked for by name, the locked device is refused with the reason.
    o.env["QUERY_STRING"] = "view=metrics&device=locked";
    chmod(locked.c_str(), root ? 0700 : 0000);
    r = harden::run(o);
    chmod(locked.c_str(), 0755);
    EXPECT_NE(r.out.find("Status: 403 Forbidden\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("{\"error\":\"the device's settings cannot be read\"}"), std::string::npos)
        << r.out;

    // The list of devices names it, so the page can say what is wrong with it.
    o.env["QUERY_STRING"] = "view=devices";
    chmod(locked.c_str(), root ? 0700 : 0000);
    r = harden::run(o);
    chmod(locked.c_str(), 0755);
    EXPECT_NE(r.out.find("{\"name\":\"locked\""), std::string::npos) << r.out;
}

} // namespace
