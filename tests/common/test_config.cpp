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
    while (r.readpiece(buf, sizeof buf) > 0)
        got.emplace_back(buf, long(r.piecestart()));
    std::fclose(f);
    std::vector<std::pair<std::string, long>> want = {{"ab\n", 0},    {"cd\re\n", 4}, {"long-", 9},
                                                      {"line\n", 14}, {"\n", 20},     {"x", 22}};
    EXPECT_EQ(got, want);
}

} // namespace

namespace {

// The text-mode fgets that LineReader stands in for, one byte at a time.
std::vector<std::pair<std::string, long>> referencepieces(const std::string &data,
                                                          std::size_t cap) {
    std::vector<std::pair<std::string, long>> out;
    std::size_t i = 0;
    while (i < data.size()) {
        long start = long(i);
        std::string piece;
        while (piece.size() + 1 < cap && i < data.size()) {
            char c = data[i++];
            if (c == '\r' && i < data.size() && data[i] == '\n') {
                ++i;
                c = '\n';
            }
            piece += c;
            if (c == '\n') break;
        }
        out.emplace_back(piece, start);
    }
    return out;
}

} // namespace

TEST(LineReader, MatchesTextModeReadingAcrossBlocks) {
    // Lines of every length, CR LF pairs, lone CRs and bare LFs, over several 64 KB blocks,
    // so that line ends, CR LF pairs and long pieces straddle the block boundaries.
    std::string data;
    unsigned seed = 12345;
    while (data.size() < 3 * 65536 + 100) {
        seed = seed * 1103515245u + 12345u;
        unsigned r = (seed >> 16) % 100;
        data += r < 6 ? "\r\n" : r < 8 ? "\r" : r < 10 ? "\n" : std::string(1, char('a' + r % 26));
    }
    // A CR LF pair split exactly at the first block boundary.
    data[65535] = '\r';
    data[65536] = '\n';
    TempDir dir;
    std::string path = dir.write("blocks.txt", data);
    for (std::size_t cap : {std::size_t(2), std::size_t(80), std::size_t(1024)}) {
        std::FILE *f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        LineReader r(f);
        std::vector<char> buf(cap);
        std::vector<std::pair<std::string, long>> got;
        while (r.readpiece(buf.data(), cap) > 0)
            got.emplace_back(buf.data(), long(r.piecestart()));
        std::fclose(f);
        EXPECT_EQ(got, referencepieces(data, cap)) << "cap " << cap;
    }
}
