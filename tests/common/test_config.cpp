// The settings reader and the bounded line reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/textline.h"
#include "testutil/tempdir.h"

namespace {

TEST(Config, FirstPieceWinsAndSubstringsMatch) {
    TempDir dir;
    std::string cfg = dir.write("a.cfg", "x=1\r\nlogname=a.dat\r\nqtime=\r\nxlogpath=p\r\n"
                                         "logname=b.dat\r\nlogpath = q\r\nbandwidth=128000");
    EXPECT_STREQ(getconfigvalue(cfg.c_str(), "logname="), "a.dat");
    EXPECT_STREQ(getconfigvalue(cfg.c_str(), "qtime="), "");
    EXPECT_STREQ(getconfigvalue(cfg.c_str(), "logpath="), "p");
    EXPECT_STREQ(getconfigvalue(cfg.c_str(), "bandwidth="), "128000");
    EXPECT_EQ(getconfigvalue(cfg.c_str(), "sumname="), nullptr);
    EXPECT_EQ(getconfigvalue((dir.path() + "/none.cfg").c_str(), "qtime="), nullptr);
}

TEST(Config, LongLinesArePiecesOfSeventyNine) {
    TempDir dir;
    // The key straddles characters 79/80 of a 100-character line: it is not found.
    std::string line(75, 'x');
    line += "qtime=60";
    line.resize(100, 'y');
    std::string tail = std::string(79, 'z') + "port=1 and more";
    std::string cfg = dir.write("b.cfg", line + "\n" + tail + "\n");
    EXPECT_EQ(getconfigvalue(cfg.c_str(), "qtime="), nullptr);
    EXPECT_STREQ(getconfigvalue(cfg.c_str(), "port="), "1 and more");
}

TEST(LineReader, TextModePiecesAndOffsets) {
    TempDir dir;
    std::string path = dir.write("l.txt", "ab\r\ncd\re\nlong-line\r\n\r\nx");
    std::FILE *f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    LineReader r(f);
    char buf[6];
    std::vector<std::pair<std::string, long>> got;
    while (r.readpiece(buf, sizeof buf) > 0) got.emplace_back(buf, long(r.piecestart()));
    std::fclose(f);
    std::vector<std::pair<std::string, long>> want = {
        {"ab\n", 0}, {"cd\re\n", 4}, {"long-", 9}, {"line\n", 14}, {"\n", 20}, {"x", 22}};
    EXPECT_EQ(got, want);
}

} // namespace
