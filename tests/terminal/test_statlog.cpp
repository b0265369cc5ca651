#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "terminal/console.h"
#include "terminal/statlog.h"
#include "testutil/tempdir.h"

namespace {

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

TEST_F(StatLogTest, UnopenableLogIsSaidAndNothingIsWritten) {
    TempDir dir;
    std::string name = dir.file("missing/varlout.dat");
    EXPECT_FALSE(logopen(name.c_str()));
    EXPECT_FALSE(logisopen());
    logputc('x');
    logmarker(1);
    bool said = false;
    for (int y = 1; y <= Screen::rows; ++y) {
        if (con.screen.row(y).find("Cannot open the statistics log") != std::string::npos)
            said = true;
    }
    EXPECT_TRUE(said);
    EXPECT_FALSE(logopen(""));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              0);
}

} // namespace
