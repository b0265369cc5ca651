// Checks that genlog writes what the terminal writes: CR LF line ends, marker lines that
// continue the prompt, the counters on the 4th and 10th line after each marker, the
// prompt without line end at the end, polls about 121 s apart, counters that wrap and
// restart when asked, a sum file of one record per day, and the exit code of a refused
// command line.
#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "bench/genlog_options.h"
#include "testutil/bin.h"
#include "testutil/process.h"
#include "testutil/tempdir.h"

namespace {

const std::string prompt = "[Save] bcc> ";

// Runs genlog with args (words split at spaces) writing to a file of dir; its text.
std::string genlog(const TempDir &dir, const std::string &args) {
    std::string out = dir.file("out.log");
    std::vector<std::string> argv = {bin("genlog")};
    std::istringstream words(args);
    for (std::string w; words >> w;)
        argv.push_back(w);
    argv.insert(argv.end(), {"-o", out});
    Process p(Command(argv).nokeys());
    EXPECT_EQ(p.wait(), 0) << args << ": " << p.err();
    return TempDir::read(out);
}

// Splits at CR LF; the piece after the last line end is returned as the last element.
std::vector<std::string> crlflines(const std::string &s) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (std::size_t e; (e = s.find("\r\n", pos)) != std::string::npos; pos = e + 2)
        lines.push_back(s.substr(pos, e - pos));
    lines.push_back(s.substr(pos));
    return lines;
}

struct Record {
    std::int64_t time;
    std::uint64_t rx, tx;
};

std::uint64_t counter(const std::string &line) {
    auto colon = line.find(':');
    EXPECT_NE(colon, std::string::npos) << line;
    return std::strtoull(line.c_str() + colon + 1, nullptr, 10);
}

// Reads the records the way the report does, checking the layout on the way.
std::vector<Record> records(const std::vector<std::string> &lines) {
    std::vector<Record> recs;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto at = lines[i].find("time=");
        if (at == std::string::npos) continue;
        EXPECT_TRUE(at == 0 || lines[i].substr(0, at) == prompt) << lines[i];
        EXPECT_EQ(lines[i].find('='), at + 4) << lines[i];
        if (i + 10 >= lines.size()) {
            ADD_FAILURE() << "record at line " << i << " cut short";
            break;
        }
        EXPECT_EQ(lines[i + 1], "sh dev wan/WAN01");
        for (std::size_t k = 1; k <= 10; ++k)
            EXPECT_EQ(lines[i + k].find("time="), std::string::npos) << lines[i + k];
        recs.push_back({std::strtoll(lines[i].c_str() + at + 5, nullptr, 10), counter(lines[i + 4]),
                        counter(lines[i + 10])});
        EXPECT_NE(lines[i + 4].find("received"), std::string::npos) << lines[i + 4];
        EXPECT_NE(lines[i + 10].find("transmitted"), std::string::npos) << lines[i + 10];
        i += 10;
    }
    return recs;
}

TEST(Genlog, OneDayLogHasTheTerminalsLayout) {
    TempDir dir;
    std::string log = genlog(dir, "--days 1");
    EXPECT_GT(log.size(), 350000u);
    EXPECT_LT(log.size(), 450000u);
    for (std::size_t i = 0; i < log.size(); ++i) {
        ASSERT_LT((unsigned char)log[i], 128u) << "at " << i;
        if (log[i] == '\n') {
            ASSERT_TRUE(i > 0 && log[i - 1] == '\r') << "bare LF at " << i;
        }
        if (log[i] == '\r') {
            ASSERT_TRUE(i + 1 < log.size() && log[i + 1] == '\n') << "lone CR at " << i;
        }
    }
    auto lines = crlflines(log);
    EXPECT_EQ(lines.front().rfind("time=", 0), 0u) << "first marker has no prompt before it";
    EXPECT_EQ(lines.back(), prompt) << "the log ends with the prompt, no line end";
    auto recs = records(lines);
    ASSERT_GE(recs.size(), 700u);
    ASSERT_LE(recs.size(), 720u);
    for (std::size_t i = 1; i < recs.size(); ++i) {
        EXPECT_GE(recs[i].time - recs[i - 1].time, 121);
        EXPECT_LE(recs[i].time - recs[i - 1].time, 122);
        EXPECT_GE(recs[i].rx, recs[i - 1].rx) << "no wrap in one day without --wrap";
    }
    // The daily curve: the afternoon moves far more bytes than the night.
    auto moved = [&](int fromhour) {
        std::uint64_t sum = 0;
        for (std::size_t i = 1; i < recs.size(); ++i) {
            int h = int(recs[i].time % 86400 / 3600);
            if (h >= fromhour && h < fromhour + 2) sum += recs[i].rx - recs[i - 1].rx;
        }
        return sum;
    };
    EXPECT_GT(moved(13), 5 * moved(2));
    // Whole records only: after the prompt the next marker continues the same line.
    EXPECT_EQ(log.find("\r\n" + prompt + "\r\n"), std::string::npos);
}

TEST(Genlog, WrapsAndRestartsLowerTheCounters) {
    TempDir dir;
    struct Case {
        const char *args;
        int falls; // records whose Rx counter is below the one before
    } cases[] = {
        {"--records 300", 0}, {"--records 300 --wrap", 1}, {"--records 300 --restarts 2", 2}};
    for (const auto &c : cases) {
        auto recs = records(crlflines(genlog(dir, c.args)));
        ASSERT_EQ(recs.size(), 300u) << c.args;
        int falls = 0;
        for (std::size_t i = 1; i < recs.size(); ++i) {
            EXPECT_LE(recs[i].rx, 4294967295u);
            falls += recs[i].rx < recs[i - 1].rx;
        }
        EXPECT_EQ(falls, c.falls) << c.args;
    }
}

TEST(Genlog, SumFileHoldsTheLastRecordOfEachDay) {
    TempDir dir;
    std::string sum = genlog(dir, "--days 3 --sum");
    auto lines = crlflines(sum);
    EXPECT_EQ(lines.back(), "") << "each record is followed by a line end";
    auto recs = records(lines);
    ASSERT_EQ(recs.size(), 3u);
    std::size_t markers = 0, closing = 0;
    for (const auto &l : lines) {
        markers += l.rfind(prompt + "time=", 0) == 0;
        closing += l == prompt;
    }
    EXPECT_EQ(markers, 3u);
    EXPECT_EQ(closing, 3u);
    EXPECT_EQ(lines.front().rfind(prompt + "time=", 0), 0u);
    EXPECT_EQ(lines[lines.size() - 2], prompt);
    for (std::size_t d = 0; d < recs.size(); ++d) {
        EXPECT_EQ((recs[d].time - 1767225600) / 86400, std::int64_t(d));
        EXPECT_GT(recs[d].time % 86400, 86400 - 123) << "the last poll before midnight";
    }
    // The same day in a log and in the sum file carries the same counters.
    auto day = records(crlflines(genlog(dir, "--days 1")));
    EXPECT_EQ(day.back().time, recs[0].time);
    EXPECT_EQ(day.back().rx, recs[0].rx);
    EXPECT_EQ(day.back().tx, recs[0].tx);
}

// The exit code of a refused command line (the parsing itself is in test_genlog_options).
TEST(GenlogOptions, BadCommandLineExitCode) {
    Process p(Command({bin("genlog"), "--days", "0"}).nokeys());
    EXPECT_EQ(p.wait(), genlogbadusage);
    EXPECT_NE(p.err().find("--days"), std::string::npos) << p.err();
}

} // namespace
