// Opening a log for the report programs (common/logopen.h): what is taken and what is
// refused (links, a fifo, a device, a directory, a file past the bound), and the bound
// held while reading: a file that grows past it ends at the bound and says so, one that
// ends exactly at it does not; seeking from the end works through the bounded stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include "common/logopen.h"
#include "common/pollrecord.h"
#include "testutil/logfixture.h"
#include "testutil/tempdir.h"

namespace {

std::string readall(std::FILE *f) {
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

// Everything LogFile::read gives, in calls of block bytes.
std::string readdirect(LogFile &f, std::size_t block) {
    std::string s;
    std::string buf(block, '\0');
    std::size_t n;
    while ((n = LogFile::read(&f, buf.data(), block)) > 0)
        s.append(buf.data(), n);
    return s;
}

} // namespace

TEST(LogOpen, OnlyARegularFileWithinTheBound) {
    TempDir dir;
    dir.write("log", std::string(100, 'x'));
    std::filesystem::create_symlink(dir.file("log"), dir.file("link"));
    std::filesystem::create_symlink("/dev/zero", dir.file("zero"));
    std::filesystem::create_directory(dir.file("dir"));
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0644), 0);
    struct Row {
        std::string path;
        std::int64_t bound;
        LogOpen want;
    } rows[] = {
        {dir.file("log"), 100, LogOpen::good},    // exactly at the bound
        {dir.file("log"), 99, LogOpen::toolarge}, // a byte past it
        {dir.file("link"), 1000, LogOpen::unusable},    {dir.file("zero"), 1000, LogOpen::unusable},
        {"/dev/null", 1000, LogOpen::unusable},         {dir.file("dir"), 1000, LogOpen::unusable},
        {dir.file("fifo"), 1000, LogOpen::unusable}, // and the open does not wait for a writer
        {dir.file("missing"), 1000, LogOpen::unusable},
    };
    for (const Row &r : rows) {
        LogFile f;
        EXPECT_EQ(f.open(r.path.c_str(), r.bound), r.want) << r.path << " within " << r.bound;
        EXPECT_EQ(bool(f), r.want == LogOpen::good) << r.path;
        EXPECT_EQ(f.status(), r.want) << r.path;
    }
}

// Through the stream and through the direct reads alike (LogFile::read, in blocks larger
// than the room left to the bound, as the scan reads).
TEST(LogOpen, AFileGrowingPastTheBoundEndsThere) {
    TempDir dir;
    const std::string path = dir.write("log", std::string(900, 'a'));
    struct Row {
        std::size_t grow; // bytes appended after the open
        std::size_t read; // bytes the stream gives
        bool past;
    } rows[] = {{0, 900, false}, {100, 1000, false}, {101, 1000, true}, {100000, 1000, true}};
    for (bool direct : {false, true}) {
        for (const Row &r : rows) {
            std::filesystem::resize_file(path, 900);
            LogFile f;
            ASSERT_EQ(f.open(path.c_str(), 1000), LogOpen::good);
            EXPECT_EQ(f.size(), 900);
            std::ofstream(path, std::ios::binary | std::ios::app) << std::string(r.grow, 'b');
            std::string got = direct ? readdirect(f, 768) : readall(f.get());
            EXPECT_EQ(got, std::string(900, 'a') + std::string(r.read - 900, 'b'))
                << "grown by " << r.grow << (direct ? ", direct" : "");
            EXPECT_EQ(f.pastbound(), r.past) << "grown by " << r.grow << (direct ? ", direct" : "");
            f.close();
            EXPECT_EQ(f.pastbound(), r.past) << "after the close, grown by " << r.grow;
            // Closed, the direct read gives nothing (the descriptor is gone).
            char c;
            EXPECT_EQ(LogFile::read(&f, &c, 1), 0u);
        }
    }
}

TEST(LogOpen, TheLastRecordsAreFoundFromTheEnd) {
    TempDir dir;
    std::vector<LogPoll> polls;
    for (std::uint32_t i = 0; i < 400; ++i)
        polls.push_back({915148800u + 120u * i, 1000u * i, 10u * i});
    const std::string path = dir.write("log", makelog(polls));
    LogFile f;
    ASSERT_EQ(f.open(path.c_str()), LogOpen::good);
    PollRecord last[2];
    std::int64_t after = 0;
    ASSERT_EQ(lastrecords(f.get(), last, 2, after, 4096), 2);
    EXPECT_EQ(last[0].time, polls[398].time);
    EXPECT_EQ(last[1].time, polls[399].time);
    EXPECT_EQ(last[1].rx, polls[399].rx);
    EXPECT_EQ(after, std::int64_t(std::filesystem::file_size(path)));
}
