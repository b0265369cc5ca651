// dravik as the service unit runs it (--stat --quiet --brief), against devsim: the one
// start line and the device's state lines on standard error, the status file beside the
// logs through polling, a vanished device and the end, a restart loop that repeats no
// line within a minute, a device path as long as a by-id link, and the service user
// opening devsim's pseudo-terminal by its group.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "common/termstatus.h"
#include "testutil/station.h"

namespace {

std::optional<TermStatus> status(const Station &st) {
    return readtermstatus(st.file(termstatusname));
}

bool instate(const Station &st, TermState want) {
    auto s = status(st);
    return s && s->state == want;
}

Command service(const Station &st, const std::vector<std::string> &before = {}) {
    std::vector<std::string> argv = before;
    for (std::string a :
         {bin("dravik"), std::string("--stat"), std::string("--quiet"), std::string("--brief"),
          std::string("--config"), st.dir.file("dravik.cfg")})
        argv.push_back(a);
    Command c(argv);
    c.in(st.dir.path()).with({"TZ=UTC", "TERM=dumb"}).cleanenv().nokeys();
    return c;
}

TEST(DravikService, BriefConsoleAndStatusFile) {
    NEED_STATION();
    Station st;
    st.config(1);
    ASSERT_TRUE(st.startdevice());
    st.term = std::make_unique<Dravik>(service(st));
    ASSERT_TRUE(st.waitpolls(2)) << st.tail();
    ASSERT_TRUE(waitfor([&] { return instate(st, TermState::polling); })) << st.tail();
    TermStatus polling = *status(st);
    EXPECT_EQ(polling.path, st.tty());
    EXPECT_EQ(polling.reason, "");
    EXPECT_LE(polling.since, polling.heartbeat);
    // While nothing changes, the heartbeat goes on and the state keeps its start.
    ASSERT_TRUE(waitfor([&] { return status(st) && status(st)->heartbeat > polling.heartbeat; },
                        std::chrono::seconds(60)));
    EXPECT_EQ(status(st)->since, polling.since);

    st.stopdevice();
    ASSERT_TRUE(waitfor([&] { return instate(st, TermState::waiting); })) << st.tail();
    EXPECT_EQ(status(st)->path, st.tty());
    ASSERT_TRUE(st.term->said("gone, waiting"));
    st.term->signal(SIGTERM);
    EXPECT_EQ(st.term->wait(), 255);
    EXPECT_TRUE(instate(st, TermState::ending));

    // Standard output: the one start line and nothing else (quiet: no device bytes).
    EXPECT_EQ(st.term->out(),
              st.tty() + " 9600 8N1, qtime 1, log " + st.file("varlout.dat") + "\n");
    // Standard error: one line for the state, naming the device.
    EXPECT_EQ(st.term->err(), "device " + st.tty() + " gone, waiting\n");
}

// A service restarted every 10 s: the same start line and refusal once a minute, not at
// every start; the status file keeps the refusal's reason.
TEST(DravikService, RestartLoopRepeatsNoLine) {
    NEED_STATION();
    Station st;
    st.config(1);
    // Not a tty: refused at once with exit code 99.
    std::string cfg = slurp(st.dir.file("dravik.cfg"));
    cfg.replace(cfg.find("com1="), std::string::npos, "com1=/dev/null\r\n");
    std::ofstream(st.dir.file("dravik.cfg"), std::ios::binary) << cfg;
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        Dravik d(service(st));
        EXPECT_EQ(d.wait(), 99);
        if (start == 0) {
            EXPECT_EQ(d.out(), "/dev/null 9600 8N1, qtime 1, log " + st.file("varlout.dat") + "\n");
            EXPECT_EQ(d.err(), "Port setting error. /dev/null: not a serial device\n");
        } else {
            EXPECT_EQ(d.out(), "");
            EXPECT_EQ(d.err(), "");
        }
        auto s = status(st);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->state, TermState::portrefused);
        EXPECT_EQ(s->reason, "not a serial device");
    }
}

// A path as long as common USB adapters' by-id links (116 characters) is the one opened.
TEST(DravikService, PollsADeviceByALongPath) {
    NEED_STATION();
    Station st;
    std::string dir = st.dir.file("serial/by-id");
    std::filesystem::create_directories(dir);
    // The temporary directory's part varies: the adapter's name fills the rest.
    std::string head = dir + "/usb-Maker_Corporation_USB_Serial_Converter_";
    ASSERT_LT(head.size() + 11, 116u);
    std::string link = head + std::string(116 - head.size() - 11, 'A') + "-if00-port0";
    ASSERT_EQ(link.size(), 116u);
    st.config(1);
    std::string cfg = slurp(st.dir.file("dravik.cfg"));
    cfg.replace(cfg.find("com1="), std::string::npos, "com1=" + link + "\r\n");
    std::ofstream(st.dir.file("dravik.cfg"), std::ios::binary) << cfg;
    st.device = std::make_unique<Devsim>(st.dir, std::vector<std::string>{"--link", link});
    ASSERT_TRUE(waitfor([&] { return std::filesystem::exists(link); }));
    st.term = std::make_unique<Dravik>(service(st));
    ASSERT_TRUE(st.waitpolls(2)) << st.tail();
    EXPECT_EQ(st.term->out().rfind(link + " 9600 8N1", 0), 0u) << st.term->out();
    ASSERT_TRUE(waitfor([&] { return instate(st, TermState::polling); }));
    EXPECT_EQ(status(st)->path, link);
}

// The service user (here nobody) opens devsim's pseudo-terminal through the group it was
// given; without it the refusal names the facts.
TEST(DravikService, ServiceUserOpensThePtyByItsGroup) {
    NEED_STATION();
    if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv";
    Station st;
    chmod(st.dir.path().c_str(), 0777);
    st.config(1);
    chmod(st.dir.file("dravik.cfg").c_str(), 0644);
    ASSERT_TRUE(st.startdevice({"--group", "65534", "--mode", "0660", "--step", "1000,2000"}));
    st.term = std::make_unique<Dravik>(service(
        st, {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"}));
    ASSERT_TRUE(st.waitpolls(2)) << st.tail();
    EXPECT_EQ(st.term->err(), "");
}

} // namespace
