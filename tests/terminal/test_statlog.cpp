#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/pollrecord.h"
#include "filelimit.h"
#include "recorder.h"
#include "terminal/clock.h"
#include "terminal/console.h"
#include "terminal/statlog.h"
#include "testutil/tempdir.h"

namespace {

std::size_t countof(const std::string &s, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1))
        ++n;
    return n;
}

class StatLogTest : public ::testing::Test {
  protected:
    void logputc(int c) { log.logputc(c); }
    void logmarker(std::int64_t t) { log.logmarker(t); }
    bool logopen(const char *name) { return log.logopen(name); }
    void logclose() { log.logclose(); }
    bool logisopen() const { return log.logisopen(); }
    Console con;
    StatLog log{con};
};

TEST_F(StatLogTest, CrLfLineEndsAndUnsignedMarkers) {
    TempDir dir;
    std::string name = dir.file("varlout.dat");
    dir.write("varlout.dat", "before\r\n"); // appended to, never truncated
    ASSERT_TRUE(logopen(name.c_str()));
    for (char c : std::string("[Save] bcc> "))
        logputc(c);
    logmarker(915148800);
    for (char c : std::string("sh dev\nx"))
        logputc(c);
    logmarker(2147483648LL);     // past 2038
    logmarker(4294967295LL);     // the last value of 2106
    logmarker(4294967296LL + 5); // 64-bit clock: low 32 bits
    logclose();
    EXPECT_EQ(TempDir::read(name), "before\r\n[Save] bcc> time=915148800\r\nsh dev\r\nx"
                                   "time=2147483648\r\ntime=4294967295\r\ntime=5\r\n");
}

TEST_F(StatLogTest, FullyBufferedIn512ByteBlocks) {
    TempDir dir;
    std::string name = dir.file("varlout.dat");
    ASSERT_TRUE(logopen(name.c_str()));
    for (int i = 0; i < 511; ++i)
        logputc('a');
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    logputc('a');
    logputc('b');
    EXPECT_EQ(std::filesystem::file_size(name), 512u);
    logclose();
    EXPECT_EQ(std::filesystem::file_size(name), 513u);
}

// A log that cannot be opened is said once; nothing is written anywhere until a marker
// finds it openable, and then the console says that logging resumes.
TEST_F(StatLogTest, UnopenableLogIsSaidAndTriedAgainAtEachMarker) {
    TempDir dir;
    Recorder said;
    con.setrenderer(&said);
    std::string name = dir.file("missing/varlout.dat");
    EXPECT_FALSE(logopen(name.c_str()));
    EXPECT_FALSE(logisopen());
    EXPECT_TRUE(log.stopped());
    logputc('x');
    logmarker(1);
    EXPECT_EQ(countof(said.log, "Cannot open the statistics log \"" + name + "\""), 1u) << said.log;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              0);
    std::filesystem::create_directory(dir.file("missing"));
    logputc('y'); // not before a marker
    EXPECT_FALSE(std::filesystem::exists(name));
    logmarker(2);
    EXPECT_FALSE(log.stopped());
    EXPECT_NE(said.log.find("The statistics log \"" + name + "\" is written again."),
              std::string::npos);
    logputc('z');
    logclose();
    EXPECT_EQ(TempDir::read(name), "time=2\r\nz");
    EXPECT_FALSE(logopen(""));
    EXPECT_TRUE(log.stopped());
    logmarker(3); // no name: nothing to try
}

// A kept log that ends inside a line gets a line end and the cut line ("<cut>" in the
// table) before the first new byte, so the next marker begins a line and the readers drop
// the torn record; one that ends with its line end (or is empty) gets neither.  Nothing
// kept is cut away.
TEST_F(StatLogTest, KeptLogEndingInsideALineGetsALineEnd) {
    struct {
        const char *kept, *after;
    } rows[] = {
        {"", "time=7\r\n"},
        {"rec\r\n", "rec\r\ntime=7\r\n"},
        {"rec\n", "rec\ntime=7\r\n"},
        {"[Save] bcc> ", "[Save] bcc> \r\n<cut>\r\ntime=7\r\n"},
        {"Rx bytes: 12", "Rx bytes: 12\r\n<cut>\r\ntime=7\r\n"},
        {"cut\r", "cut\r\r\n<cut>\r\ntime=7\r\n"},
    };
    for (const auto &r : rows) {
        TempDir dir;
        std::string name = dir.write("varlout.dat", r.kept);
        ASSERT_TRUE(logopen(name.c_str()));
        logmarker(7);
        logclose();
        std::string after = r.after;
        if (std::size_t at = after.find("<cut>"); at != std::string::npos)
            after.replace(at, 5, reccutline);
        EXPECT_EQ(TempDir::read(name), after) << r.kept;
    }
}

// What was logged reaches the file before each marker and once the device has been
// quiet for quietms; bytes in between wait in the buffer.
TEST_F(StatLogTest, FlushedBeforeEachMarkerAndWhenTheDeviceIsQuiet) {
    TempDir dir;
    std::string name = dir.file("varlout.dat");
    ASSERT_TRUE(logopen(name.c_str()));
    std::int64_t t0 = nowms();
    for (char c : std::string("answer\n[Save] bcc> "))
        logputc(c);
    log.idleflush(t0 + StatLog::quietms - 1);
    EXPECT_EQ(TempDir::read(name), "");
    logmarker(9);
    EXPECT_EQ(TempDir::read(name), "answer\r\n[Save] bcc> ");
    log.idleflush(nowms() + StatLog::quietms);
    EXPECT_EQ(TempDir::read(name), "answer\r\n[Save] bcc> time=9\r\n");
    log.idleflush(nowms() + StatLog::quietms); // nothing waits
    EXPECT_EQ(TempDir::read(name), "answer\r\n[Save] bcc> time=9\r\n");
}

// The disk fills: the console says once that logging stops, what the failed write cut
// short stays in the file, later bytes are dropped; the first marker that gets through
// whole, on a line of its own behind the cut line that closes the torn one, resumes
// logging.
TEST_F(StatLogTest, FailedWriteStopsLoggingUntilAMarkerGetsThrough) {
    TempDir dir;
    Recorder said;
    con.setrenderer(&said);
    std::string name = dir.file("varlout.dat");
    ASSERT_TRUE(logopen(name.c_str()));
    FileLimit full(600);
    ASSERT_TRUE(full.active());
    logmarker(1);
    for (int i = 0; i < 700; ++i)
        logputc('a' + i % 26);
    logmarker(2); // the buffer's write is cut at 600 bytes
    EXPECT_TRUE(log.stopped());
    for (char c : std::string("lost\n"))
        logputc(c);
    logmarker(3); // still full
    EXPECT_EQ(countof(said.log, "cannot be written: File too large. Records are lost"), 1u)
        << said.log;
    EXPECT_EQ(std::filesystem::file_size(name), 600u);
    full.lift();
    logmarker(4);
    EXPECT_FALSE(log.stopped());
    EXPECT_NE(said.log.find("The statistics log \"" + name + "\" is written again."),
              std::string::npos);
    logputc('b');
    logclose();
    std::string got = TempDir::read(name);
    EXPECT_EQ(got.rfind("time=1\r\nabc", 0), 0u);
    EXPECT_EQ(got.substr(600), std::string("\r\n") + reccutline + "\r\ntime=4\r\nb");
}

} // namespace
