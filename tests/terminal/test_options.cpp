// dravik's command line: what each command line asks for, and the one line that a bad
// one gets.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "terminal/options.h"
#include "testutil/tempdir.h"

namespace {

// Parses args (without the program name) as main does.
bool parse(std::vector<std::string> args, Options &o) {
    args.insert(args.begin(), "dravik");
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    return parseoptions(int(args.size()), argv.data(), o);
}

TEST(DravikOptions, CommandLines) {
    struct {
        std::vector<std::string> args;
        bool ok, stat, quiet, help, version;
        const char *config; // for a good line
        const char *error;  // for a bad line
    } rows[] = {
        {{}, true, false, false, false, false, "dravik.cfg", ""},
        {{"--stat"}, true, true, false, false, false, "dravik.cfg", ""},
        {{"--quiet", "--stat"}, true, true, true, false, false, "dravik.cfg", ""},
        {{"--config", "/etc/x.cfg"}, true, false, false, false, false, "/etc/x.cfg", ""},
        {{"--config=/etc/y.cfg", "--stat"}, true, true, false, false, false, "/etc/y.cfg", ""},
        {{"--config", "a.cfg", "--config", "b.cfg"}, true, false, false, false, false, "b.cfg", ""},
        {{"--help"}, true, false, false, true, false, "dravik.cfg", ""},
        {{"--version"}, true, false, false, false, true, "dravik.cfg", ""},
        {{"--st"}, true, true, false, false, false, "dravik.cfg", ""}, // unique prefix
        {{"--bogus"}, false, false, false, false, false, "", "unknown option --bogus"},
        {{"-s"}, false, false, false, false, false, "", "unknown option -s"},
        {{"--config"}, false, false, false, false, false, "", "option --config needs a file name"},
        {{"--config="}, false, false, false, false, false, "", "option --config needs a file name"},
        {{"--stat=yes"}, false, false, false, false, false, "", "option --stat takes no value"},
        {{"--bogus=1"}, false, false, false, false, false, "", "unknown option --bogus=1"},
        {{"dravik.cfg"}, false, false, false, false, false, "", "unexpected argument dravik.cfg"},
        {{"--stat", "--", "x"}, false, false, false, false, false, "", "unexpected argument x"},
    };
    for (const auto &r : rows) {
        std::string line;
        for (const std::string &a : r.args)
            line += a + " ";
        SCOPED_TRACE(line);
        Options o;
        o.stat = o.quiet = true; // what a previous parse left must not count
        o.config = "left.cfg";
        ASSERT_EQ(parse(r.args, o), r.ok) << o.error;
        if (!r.ok) {
            EXPECT_EQ(o.error, r.error);
            continue;
        }
        EXPECT_EQ(o.stat, r.stat);
        EXPECT_EQ(o.quiet, r.quiet);
        EXPECT_EQ(o.help, r.help);
        EXPECT_EQ(o.version, r.version);
        EXPECT_EQ(o.config, r.config);
        // Only a named file must be readable; the working directory's may be missing.
        EXPECT_EQ(o.configgiven, std::string(r.config) != "dravik.cfg");
        EXPECT_EQ(o.error, "");
    }
}

TEST(DravikOptions, BadLineThenGoodLineParsesFromTheStart) {
    // getopt keeps its place between calls; a parse must not start where the last one stopped.
    Options o;
    EXPECT_FALSE(parse({"--stat", "--bogus", "--quiet"}, o));
    EXPECT_TRUE(parse({"--quiet"}, o));
    EXPECT_TRUE(o.quiet);
    EXPECT_FALSE(o.stat);
}

// What configproblem says of each kind of name.  A fifo must not block the check, and a
// path through a regular file is not a missing file.
TEST(DravikOptions, SettingsFileThatCannotBeRead) {
    TempDir dir;
    std::string file = dir.write("site.cfg", "qtime=1\r\n");
    std::string locked = dir.write("locked.cfg", "qtime=1\r\n");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    std::filesystem::create_directory(dir.file("etc"));
    std::filesystem::create_symlink(file, dir.file("link.cfg"));
    std::filesystem::create_symlink(dir.file("gone.cfg"), dir.file("dangling.cfg"));
    ASSERT_EQ(mkfifo(dir.file("fifo.cfg").c_str(), 0600), 0);
    // Root reads a file of mode 0 all the same.
    const bool root = geteuid() == 0;
    struct {
        std::string name;
        std::string why;
    } rows[] = {
        {file, ""},
        {dir.file("link.cfg"), ""},
        {dir.write("empty.cfg", ""), ""}, // readable: every setting takes its default
        {dir.file("missing.cfg"), std::strerror(ENOENT)},
        {dir.file("dangling.cfg"), std::strerror(ENOENT)},
        {dir.file("etc"), std::strerror(EISDIR)},
        {dir.file("etc/"), std::strerror(EISDIR)},
        {file + "/x.cfg", std::strerror(ENOTDIR)},
        {dir.file("fifo.cfg"), "not a regular file"},
        {"/dev/null", "not a regular file"},
        {locked, root ? "" : std::strerror(EACCES)},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(configproblem(r.name), r.why);
    }
}

// The options of a run: the serial device, the session log and the timestamps.
TEST(DravikOptions, DeviceLogAndTimestamps) {
    struct {
        std::vector<std::string> args;
        bool ok;
        const char *device, *log;
        bool timestamps;
        const char *error;
    } rows[] = {
        {{}, true, "", "", false, ""},
        {{"--device", "/dev/ttyUSB0"}, true, "/dev/ttyUSB0", "", false, ""},
        {{"--device=/dev/x", "--log", "s.log"}, true, "/dev/x", "s.log", false, ""},
        {{"--timestamps", "--log=a b.log"}, true, "", "a b.log", true, ""},
        {{"--device"}, false, "", "", false, "option --device needs a device path"},
        {{"--device="}, false, "", "", false, "option --device needs a device path"},
        {{"--log"}, false, "", "", false, "option --log needs a file name"},
        {{"--log="}, false, "", "", false, "option --log needs a file name"},
        {{"--timestamps=1"}, false, "", "", false, "option --timestamps takes no value"},
    };
    for (const auto &r : rows) {
        std::string line;
        for (const std::string &a : r.args)
            line += a + " ";
        SCOPED_TRACE(line);
        Options o;
        o.device = o.log = "left";
        o.timestamps = true;
        ASSERT_EQ(parse(r.args, o), r.ok) << o.error;
        if (!r.ok) {
            EXPECT_EQ(o.error, r.error);
            continue;
        }
        EXPECT_EQ(std::tie(o.device, o.log, o.timestamps),
                  std::make_tuple(std::string(r.device), std::string(r.log), r.timestamps));
    }
}

// --help names every option that the command line takes, and the command key.
TEST(DravikOptions, HelpListsEveryOption) {
    std::string help = usagetext();
    for (const std::string &name : optionnames()) {
        EXPECT_NE(help.find("  --" + name + " "), std::string::npos) << name;
    }
    EXPECT_NE(help.find("Ctrl-T"), std::string::npos);
}

} // namespace
