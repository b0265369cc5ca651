// dravik as a whole, against devsim on a pseudo-terminal, without a terminal: keys come
// from a pipe, the screen is a plain stream.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <grp.h>
#include <regex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>

#include "testutil/station.h"

using namespace std::chrono_literals;

namespace {

// "owner root, group tty, mode 0620": a pseudo-terminal's, as the system made it.
std::string ptyfacts(const std::string &path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return "?";
    struct group *g = getgrgid(st.st_gid);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    return "owner root, group " + std::string(g ? g->gr_name : "?") + ", mode " + mode;
}

// The name of group 65534, the primary group of the user nobody setpriv runs as.
std::string nobodygroup() {
    struct group *g = getgrgid(65534);
    return g ? g->gr_name : "65534";
}

void writecfg(const TempDir &dir, const std::string &slave, const std::string &extra = "") {
    dir.write("dravik.cfg", "port=2\r\ncom2=" + slave +
                                "\r\nlogname=varlout.dat\r\nsumname=sumout.dat\r\n"
                                "devname=wan/WAN01\r\nqtime=1\r\n" +
                                extra);
}

// Every line end is CR LF, no lone CR, only 7-bit bytes, no ESC.
void expectcleanlog(const std::string &log) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(log[i]);
        ASSERT_LT(c, 128u) << "at " << i;
        ASSERT_NE(c, 27u) << "ESC at " << i;
        if (c == '\n') {
            ASSERT_TRUE(i > 0 && log[i - 1] == '\r') << "LF without CR at " << i;
        }
        if (c == '\r') {
            ASSERT_TRUE(i + 1 < log.size() && log[i + 1] == '\n') << "lone CR at " << i;
        }
    }
}

// The lines (without CR LF) of a log.
std::vector<std::string> lines(const std::string &log) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t p; (p = log.find("\r\n", start)) != std::string::npos; start = p + 2)
        out.push_back(log.substr(start, p - start));
    out.push_back(log.substr(start));
    return out;
}

// Checks the layout of every complete poll record; returns the number of markers.
// firstbare: statistics mode was switched on after the prompt was shown, so the first
// marker has no prompt before it; every later one continues the prompt's line.
std::size_t expectrecords(const std::string &log, bool firstbare = false) {
    std::vector<std::string> l = lines(log);
    const std::regex marker("^(\\[Save\\] bcc> )?time=([0-9]+)$");
    std::size_t markers = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        if (l[i].find("time=") == std::string::npos) continue;
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l[i], m, marker)) << l[i];
        if (markers == 0 && firstbare) {
            EXPECT_EQ(l[i].rfind("time=", 0), 0u) << "first marker: " << l[i];
        } else if (markers > 0) {
            EXPECT_EQ(l[i].rfind("[Save] bcc> time=", 0), 0u) << l[i];
        }
        ++markers;
        if (i + 10 >= l.size()) break; // the last record may be cut off
        EXPECT_EQ(l[i + 1], "sh dev wan/WAN01");
        EXPECT_NE(l[i + 4].find("Bytes received:"), std::string::npos) << l[i + 4];
        EXPECT_NE(l[i + 10].find("Bytes transmitted:"), std::string::npos) << l[i + 10];
    }
    return markers;
}

TEST(DravikProgram, SessionWithoutTerminal) {
    TempDir dir;
    Devsim dev(dir, {"--screen"});
    ASSERT_FALSE(dev.slave().empty());
    writecfg(dir, dev.slave());
    Dravik dr(dir);
    ASSERT_TRUE(waitfor([&] { return dr.saidout("Waiting for Enter key to BCC mode ..."); }));
    EXPECT_NE(dr.out().find("  Comm port: 2\n  Serial line: " + dev.slave() +
                            ", 9600 8N1\n  Device port: wan/WAN01\n  Query loop time: 1\n"),
              std::string::npos)
        << dr.out();
    dr.type("\r");
    ASSERT_TRUE(waitfor([&] { return dr.saidout("[Save] bcc> "); }));
    dr.type("$stat on\r");
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "[Save] bcc> ") >= 4; }));
    dr.type("$mode ?\r");
    ASSERT_TRUE(waitfor([&] { return dr.saidout("quiet mode is off."); }));
    EXPECT_NE(dr.out().find("mode ?\nstat mode is on.\nquiet mode is off.\n\n"), std::string::npos);

    std::size_t polls = count(dev.received(), "sh dev wan/WAN01\r\n");
    dr.type("$quiet on\r");
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev") >= polls + 3; }));
    std::size_t shown = count(dr.out(), "\n[Save] bcc> ");
    dr.type("$quiet off\r$bogus\r");
    ASSERT_TRUE(waitfor([&] { return dr.saidout("\nbogus - undefined user command.\n\r\n"); }));
    dr.type("\x1b");
    EXPECT_EQ(dr.wait(), 0);
    EXPECT_EQ(dr.err(), "\nProgram terminated. Bye.");

    // devsim may take the last bytes a moment after dravik has ended.
    EXPECT_TRUE(waitfor([&] {
        return dev.received().find("\x1b"
                                   "exit\r\n") != std::string::npos;
    }));
    std::string received = dev.received();
    EXPECT_EQ(received.rfind("\x1b"
                             "exit\r\n"),
              received.size() - 7);
    EXPECT_EQ(received.find('$'), std::string::npos); // operator commands are not sent

    std::string log = TempDir::read(dir.file("varlout.dat"));
    expectcleanlog(log);
    std::size_t markers = expectrecords(log, true);
    EXPECT_EQ(markers, count(received, "sh dev wan/WAN01\r\n"));
    EXPECT_EQ(log.find("bogus"), std::string::npos);
    // At least two polls were made in quiet mode: their answers were logged, not shown.
    EXPECT_LT(shown, markers);
    std::string out = dr.out();
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
}

TEST(DravikProgram, StatisticsModeOffLogsNothing) {
    TempDir dir;
    Devsim dev(dir);
    writecfg(dir, dev.slave());
    Dravik dr(dir);
    ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
    dr.type("\r");
    ASSERT_TRUE(waitfor([&] { return dr.saidout("[Save] bcc> "); }));
    dr.type("$stat on\r");
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "Bytes transmitted:") >= 2; }));
    dr.type("$stat off\r");
    std::size_t prompts = count(dr.out(), "[Save] bcc> ");
    dr.type("\r\r\r");
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "[Save] bcc> ") >= prompts + 3; }));
    std::size_t polls = count(dev.received(), "sh dev");
    dr.type("\x1b");
    EXPECT_EQ(dr.wait(), 0);
    std::string log = TempDir::read(dir.file("varlout.dat"));
    expectcleanlog(log);
    std::size_t markers = expectrecords(log);
    EXPECT_EQ(markers, polls); // no poll after "stat off"
    // Each logged answer ends with one prompt; the three Enters' prompts are not logged.
    EXPECT_LE(count(log, "[Save] bcc> "), markers);
}

// The log reaches the disk per poll: once the device has been quiet for a second, every
// answer shown is in the file while dravik runs on, so a reader of the live log (and a
// kill -9) finds every record.
TEST(DravikProgram, AnsweredPollsReachTheDiskWhileRunning) {
    TempDir dir;
    Devsim dev(dir);
    writecfg(dir, dev.slave());
    Dravik dr(dir);
    ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
    dr.type("\r$stat on\r");
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "Bytes transmitted:") >= 2; }));
    dr.type("$stat off\r");
    ASSERT_TRUE(waitfor([&] { return dr.saidout("stat off"); }));
    const std::string log = dir.file("varlout.dat");
    EXPECT_TRUE(waitfor([&] {
        return count(TempDir::read(log), "Bytes transmitted:") ==
               count(dr.out(), "Bytes transmitted:");
    })) << TempDir::read(log).size()
        << " bytes on disk";
    dr.signal(SIGKILL);
    dr.wait();
    std::string kept = TempDir::read(log);
    expectcleanlog(kept);
    EXPECT_EQ(expectrecords(kept), count(dev.received(), "sh dev wan/WAN01\r\n"));
}

// Each cause of a refused port has its own line after "Port setting error." (which
// starts a line of its own), and the program ends with 99 having logged nothing.
TEST(DravikProgram, PortSettingError) {
    TempDir devdir;
    Devsim dev(devdir);
    ASSERT_FALSE(dev.slave().empty());
    // Another program holds the device: the test itself, with the lock terminals take.
    int holder = open(dev.slave().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    const bool root = geteuid() == 0 && access("/usr/bin/setpriv", X_OK) == 0;
    struct {
        const char *name;
        std::string cfg, reason;
        bool asnobody;
    } rows[] = {
        {"port 3", "port=3\nqtime=1\n", "no device for port 3", false},
        {"no port line", "qtime=60\n", "no device for port 0", false},
        {"absent device", "port=1\ncom1=/nonexistent/ttyS9\nqtime=1\n",
         "/nonexistent/ttyS9: no such device", false},
        {"not a tty", "port=1\ncom1=/dev/null\nqtime=1\n", "/dev/null: not a serial device", false},
        {"in use", "port=2\ncom2=" + dev.slave() + "\nqtime=1\n",
         dev.slave() + ": in use by another program (process " + std::to_string(getpid()) + ")",
         false},
        // The pseudo-terminal belongs to root (mode 0620 or 0600, as devpts is mounted);
        // nobody may not open it, and no group helps while the group may not read it.
        {"no permission", "port=2\ncom2=" + dev.slave() + "\nqtime=1\n",
         dev.slave() + ": no permission (" + ptyfacts(dev.slave()) + "; user nobody, groups " +
             nobodygroup() +
             "): its group may not read and write it: let it be group dialout with mode 0660 (a "
             "udev rule: GROUP=\"dialout\", MODE=\"0660\"; devsim: --group dialout --mode "
             "0660), and add the user to group dialout: usermod -aG dialout nobody",
         true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        if (r.asnobody && !root) continue; // needs root and setpriv
        TempDir dir;
        dir.write("dravik.cfg", r.cfg + "logname=varlout.dat\n");
        std::vector<std::string> argv = {bin("dravik")};
        if (r.asnobody) {
            chmod(dir.path().c_str(), 0777);
            chmod(dir.file("dravik.cfg").c_str(), 0644);
            argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                       "--clear-groups", "--"});
        }
        Process p(Command(argv).in(dir.path()).nokeys().tofiles(dir.file("out"), dir.file("err")));
        EXPECT_EQ(p.wait(), 99) << TempDir::read(dir.file("err"));
        std::string out = TempDir::read(dir.file("out"));
        std::string end = "BCC mode ...\nPort setting error.\n" + r.reason + "\n";
        ASSERT_GE(out.size(), end.size()) << out;
        EXPECT_EQ(out.substr(out.size() - end.size()), end);
        EXPECT_EQ(TempDir::read(dir.file("varlout.dat")), "");
    }
    close(holder);
}

TEST(DravikProgram, SignalsEndTheProgram) {
    struct {
        int sig;
        int code;
        const char *err;
    } rows[] = {
        {SIGTERM, 255, ""},
        {SIGINT, 255, ""},
        {SIGHUP, 255, ""},
        {SIGQUIT, 0, "\nCommunication not terminated.\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(strsignal(r.sig));
        TempDir dir;
        Devsim dev(dir);
        writecfg(dir, dev.slave());
        Dravik dr(dir);
        ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
        dr.type("\r$stat on\r");
        ASSERT_TRUE(waitfor([&] { return count(dr.out(), "[Save] bcc> ") >= 2; }));
        dr.signal(r.sig);
        EXPECT_EQ(dr.wait(), r.code);
        EXPECT_EQ(dr.err(), r.err);
        EXPECT_EQ(dr.out().find("Program terminated"), std::string::npos);
        // No log-off command, but the log was flushed and closed.
        EXPECT_EQ(dev.received().find("exit"), std::string::npos);
        std::string log = TempDir::read(dir.file("varlout.dat"));
        EXPECT_NE(log.find("time="), std::string::npos);
        EXPECT_NE(log.find("\r\nsh dev wan/WAN01\r\n"), std::string::npos);
        expectcleanlog(log);
    }
}

TEST(DravikProgram, DeviceHangUp) {
    TempDir dir;
    Devsim dev(dir, {"--hangup-at", "2", "--exit-on-hangup"});
    writecfg(dir, dev.slave());
    Dravik dr(dir);
    ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
    dr.type("\r$stat on\r");
    EXPECT_EQ(dr.wait(), 0);
    EXPECT_EQ(dr.err(), "\nUnknown error, SError = 2");
    std::string log = TempDir::read(dir.file("varlout.dat"));
    expectcleanlog(log);
    EXPECT_EQ(expectrecords(log), 2u);
}

TEST(DravikProgram, EndOfKeysKeepsRunningUntilASignal) {
    TempDir dir;
    Devsim dev(dir);
    writecfg(dir, dev.slave());
    Dravik dr(dir);
    dr.type("\r$stat on\r");
    dr.endkeys();
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev") >= 2; }));
    EXPECT_TRUE(dr.running());
    dr.signal(SIGTERM);
    EXPECT_EQ(dr.wait(), 255);
}

// The log cannot be opened: polling goes on, each poll tries the log again, and once it
// can be made the console says so and the polls from then on are logged whole.
TEST(DravikProgram, UnopenableLogIsSaidAndPollingGoesOn) {
    TempDir dir;
    Devsim dev(dir);
    writecfg(dir, dev.slave(), "logpath=" + dir.path() + "/missing/\r\n");
    Dravik dr(dir);
    ASSERT_TRUE(waitfor([&] { return dr.saidout("BCC mode ..."); }));
    const std::string log = dir.path() + "/missing/varlout.dat";
    EXPECT_NE(dr.out().find("\nCannot open the statistics log \"" + log +
                            "\": No such file or directory."),
              std::string::npos);
    dr.type("\r$stat on\r");
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "Bytes transmitted:") >= 2; }));
    std::filesystem::create_directory(dir.file("missing"));
    ASSERT_TRUE(waitfor(
        [&] { return dr.saidout("The statistics log \"" + log + "\" is written again."); }));
    std::size_t polls = count(dev.received(), "sh dev");
    ASSERT_TRUE(waitfor([&] { return count(dr.out(), "Bytes transmitted:") >= polls + 1; }));
    dr.type("\x1b");
    EXPECT_EQ(dr.wait(), 0);
    EXPECT_EQ(count(dr.out(), "Cannot open the statistics log"), 1u);
    std::string kept = TempDir::read(log);
    expectcleanlog(kept);
    EXPECT_EQ(kept.rfind("time=", 0), 0u) << kept; // the first poll it could log
    EXPECT_GE(expectrecords(kept), 2u);
}

} // namespace

namespace {

// dravik with a command line, standard input /dev/null, in dir.
std::unique_ptr<Process> startdravik(const TempDir &dir, const std::vector<std::string> &args) {
    std::vector<std::string> argv{bin("dravik")};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Process>(Command(argv)
                                         .in(dir.path())
                                         .nokeys()
                                         .tofiles(dir.file("dravik.out"), dir.file("dravik.err")));
}

TEST(DravikProgram, HeadlessStatisticsModeFromTheCommandLine) {
    TempDir dir;
    Devsim dev(dir);
    // The settings file lies elsewhere; the working directory's dravik.cfg would fail.
    std::filesystem::create_directory(dir.file("etc"));
    std::filesystem::create_directory(dir.file("logs"));
    std::string cfg =
        dir.write("etc/site.cfg", "port=2\r\ncom2=" + dev.slave() + "\r\nlogpath=" + dir.path() +
                                      "/logs/\r\nlogname=varlout.dat\r\n"
                                      "sumname=sumout.dat\r\ndevname=wan/WAN01\r\n"
                                      "qtime=1\r\n");
    dir.write("dravik.cfg", "port=3\r\nqtime=1\r\n");
    auto dr = startdravik(dir, {"--stat", "--quiet", "--config", cfg});
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev wan/WAN01\r\n") >= 3; }))
        << TempDir::read(dir.file("dravik.out"));
    EXPECT_TRUE(dr->running()); // the end of standard input did not end it
    dr->signal(SIGTERM);
    EXPECT_EQ(dr->wait(), 255);

    std::string log = TempDir::read(dir.file("logs/varlout.dat"));
    // devsim may take the last poll command a moment after dravik has ended.
    std::size_t markers = count(log, "time=");
    waitfor([&] { return count(dev.received(), "sh dev wan/WAN01\r\n") >= markers; });
    std::string received = dev.received();
    EXPECT_EQ(received.rfind("\r", 0), 0u) << "Enter first, to bring up the prompt";
    EXPECT_EQ(received.find("exit"), std::string::npos); // SIGTERM: no log-off
    expectcleanlog(log);
    // Every poll sent has its marker in the log, the last one too: the log was written out
    // before the end.
    EXPECT_EQ(expectrecords(log), count(received, "sh dev wan/WAN01\r\n"));
    std::string out = TempDir::read(dir.file("dravik.out"));
    EXPECT_NE(out.find("BCC mode ...stat on"), std::string::npos) << out;
    EXPECT_EQ(out.find("Bytes received:"), std::string::npos) << "quiet mode shows no answer";
    EXPECT_EQ(TempDir::read(dir.file("dravik.err")), "");
}

TEST(DravikProgram, CommandLinesThatDoNotStartTheTerminal) {
    struct {
        std::vector<std::string> args;
        int code;
        const char *out, *err; // beginnings
    } rows[] = {
        {{"--help"},
         0,
         "Usage: dravik [--stat] [--quiet] [--brief] [--config FILE] [--device PATH]",
         ""},
        {{"--version"}, 0, "dravik ", ""},
        {{"--bogus"}, 2, "", "dravik: unknown option --bogus (try dravik --help)\n"},
        {{"--config"}, 2, "", "dravik: option --config needs a file name (try dravik --help)\n"},
        {{"--stat", "extra"}, 2, "", "dravik: unexpected argument extra (try dravik --help)\n"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.args[0]);
        TempDir dir;
        auto dr = startdravik(dir, r.args);
        EXPECT_EQ(dr->wait(), r.code);
        std::string out = TempDir::read(dir.file("dravik.out"));
        std::string err = TempDir::read(dir.file("dravik.err"));
        EXPECT_EQ(out.substr(0, std::strlen(r.out)), r.out);
        EXPECT_EQ(err, r.err);
        if (r.code != 0) {
            EXPECT_EQ(out, "");
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("varlout.dat"))); // nothing started
    }
}

// A settings file named on the command line that cannot be read ends dravik before the
// console, the log or a port is opened: exit code 2 and one line that names the file and
// says why.  The working directory's dravik.cfg names a port that polls; falling back on
// it, or on the defaults, would start the terminal.
TEST(DravikProgram, NamedSettingsFileThatCannotBeRead) {
    const bool root = geteuid() == 0;
    struct {
        const char *what;
        std::function<std::string(const TempDir &)> make; // returns the name given
        const char *why;
    } rows[] = {
        {"missing", [](const TempDir &d) { return d.file("no/such.cfg"); },
         "No such file or directory"},
        {"a directory", [](const TempDir &d) { return d.path(); }, "Is a directory"},
        {"a fifo",
         [](const TempDir &d) {
             mkfifo(d.file("fifo.cfg").c_str(), 0600);
             return d.file("fifo.cfg");
         },
         "not a regular file"},
        {"unreadable",
         [](const TempDir &d) {
             std::string f = d.write("locked.cfg", "port=2\r\nqtime=1\r\n");
             chmod(f.c_str(), 0);
             return f;
         },
         "Permission denied"},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        if (root && std::string(r.what) == "unreadable") {
            std::printf("as root every file is readable: the row \"%s\" is left out\n", r.what);
            continue;
        }
        TempDir dir;
        Devsim dev(dir);
        writecfg(dir, dev.slave());
        std::string name = r.make(dir);
        auto dr = startdravik(dir, {"--stat", "--config", name});
        EXPECT_EQ(dr->wait(), 2);
        EXPECT_EQ(TempDir::read(dir.file("dravik.err")),
                  "dravik: cannot read settings file " + name + ": " + r.why + "\n");
        EXPECT_EQ(TempDir::read(dir.file("dravik.out")), "");
        EXPECT_FALSE(std::filesystem::exists(dir.file("varlout.dat")));
        EXPECT_EQ(dev.received(), "") << "the port was opened";
    }
}

// qtime without devname: devname stays empty (the defaults apply only without qtime), the
// parameter page says so, and each poll names no device port.
TEST(DravikProgram, QtimeWithoutDevnamePollsWithNoPort) {
    TempDir dir;
    Devsim dev(dir);
    dir.write("dravik.cfg",
              "port=2\r\ncom2=" + dev.slave() + "\r\nlogname=varlout.dat\r\nqtime=1\r\n");
    auto dr = startdravik(dir, {"--stat", "--quiet"});
    ASSERT_TRUE(waitfor([&] { return count(dev.received(), "sh dev \r\n") >= 2; }))
        << TempDir::read(dir.file("dravik.out"));
    dr->signal(SIGTERM);
    EXPECT_EQ(dr->wait(), 255);
    std::string out = TempDir::read(dir.file("dravik.out"));
    EXPECT_NE(out.find("  Device port: \n"
                       "  (devname= is empty: each poll sends \"sh dev \" with nothing after it)\n"
                       "  Query loop time: 1\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(count(dev.received(), "sh dev "), count(dev.received(), "sh dev \r\n"));
    // The device's answers to those polls are logged like any other.
    EXPECT_NE(TempDir::read(dir.file("varlout.dat")).find("\r\nsh dev \r\n"), std::string::npos);
}

} // namespace
