// The settings reader and the bounded line reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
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

// The device paths are read by whole lines: a by-id link of 116 characters arrives whole,
// where the piece reader gives its first 74 characters, a different path.
TEST(Config, WholeLinesForDevicePaths) {
    TempDir dir;
    std::string byid = "/dev/serial/by-id/usb-Maker_Corporation_High_Speed_Serial_Adapter_"
                       "A1B2C3D4E5F6G7H8I9J0K1L2-if00-port0";
    byid.resize(116, 'x');
    std::string straddle = std::string(75, '#') + "com2=/dev/ttyS3";
    std::string huge = "com1=/" + std::string(2 * configlinemax, 'a');
    struct {
        const char *name;
        std::string file, key;
        std::optional<std::string> want;
    } rows[] = {
        {"by-id path", "port=1\r\ncom1=" + byid + "\r\nqtime=10\r\n", "com1=", byid},
        {"key beyond the first piece", straddle + "\n", "com2=", "/dev/ttyS3"},
        {"first line wins", "com1=/dev/a\ncom1=/dev/b\n", "com1=", "/dev/a"},
        {"last line without a line end", "x=1\ncom1=/dev/c", "com1=", "/dev/c"},
        {"lone CR kept, blanks kept", "com1= /dev/d\r \n", "com1=", " /dev/d\r "},
        {"a NUL ends the value", std::string("com1=/dev/e\0f\n", 14), "com1=", "/dev/e"},
        {"no such key", "com2=/dev/f\n\n", "com1=", std::nullopt},
        {"empty file", "", "com1=", std::nullopt},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        std::string cfg = dir.write("c.cfg", r.file);
        EXPECT_EQ(getconfigline(cfg.c_str(), r.key.c_str()), r.want);
    }
    EXPECT_EQ(getconfigline((dir.path() + "/none.cfg").c_str(), "com1="), std::nullopt);
    // A line past the limit is cut, and what is left is no path the system opens.
    std::string cfg = dir.write("h.cfg", huge + "\ncom2=/dev/ttyS1\n");
    auto v = getconfigline(cfg.c_str(), "com1=");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->size(), configlinemax - 5);
    EXPECT_EQ(getconfigline(cfg.c_str(), "com2="), "/dev/ttyS1");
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
