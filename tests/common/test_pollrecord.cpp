// The poll record's reading rule as RecordReader applies it: which lines are markers,
// where the counters are taken from, and where each record lies in the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/pollrecord.h"
#include "testutil/logfixture.h"
#include "testutil/piecerecords.h"

namespace {

std::vector<PollRecord> readall(const std::string &text) {
    std::FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "rb");
    std::vector<PollRecord> out;
    if (text.empty()) return out;
    RecordReader reader(f);
    PollRecord r;
    while (reader.next(r))
        out.push_back(r);
    std::fclose(f);
    return out;
}

TEST(PollRecord, MarkerLineIsWrittenAsTheReaderTakesIt) {
    char buf[recmarkercap];
    std::size_t n = formatmarker(buf, 4294967295u);
    EXPECT_EQ(std::string(buf, n), "time=4294967295\r\n");
    EXPECT_EQ(std::string(markertext(buf)), "4294967295\r\n");
}

// The committed golden log is what the fixtures write, byte for byte, and it reads back
// as the polls it was made of: a change of the record's layout in the module shows here
// (and in the scan's comparison with the golden history), not only in the tests that
// write and read through the same code.
TEST(PollRecord, GoldenLogIsTheFixturesOutputByteForByte) {
    std::string golden = fixturefile("golden.log");
    ASSERT_FALSE(golden.empty()) << "tests/fixtures/golden.log is missing";
    EXPECT_EQ(makelog(goldenpolls), golden);
    std::vector<PollRecord> recs = readall(golden);
    ASSERT_EQ(recs.size(), goldenpolls.size());
    for (std::size_t i = 0; i < recs.size(); ++i) {
        EXPECT_EQ(recs[i].time, goldenpolls[i].time);
        EXPECT_EQ(recs[i].rx, goldenpolls[i].rx);
        EXPECT_EQ(recs[i].tx, goldenpolls[i].tx);
    }
    // Every line end is CR LF, and the file ends with the prompt, without a line end.
    std::size_t lf = 0, crlf = 0;
    for (std::size_t i = 0; i < golden.size(); ++i)
        if (golden[i] == '\n') ++lf, crlf += i > 0 && golden[i - 1] == '\r';
    EXPECT_EQ(crlf, lf);
    EXPECT_EQ(golden.substr(golden.size() - logprompt.size()), logprompt);
}

TEST(PollRecord, RecordTextPutsTheCountersOnTheirLines) {
    std::string text =
        recordtext(7, "p1", "RX: 1", "TX: 2", {"a", "b", "c", "d", "e", "f", "g", "h"});
    EXPECT_EQ(text, "time=7\r\nsh dev p1\r\na\r\nb\r\nRX: 1\r\nc\r\nd\r\ne\r\nf\r\ng\r\nTX: "
                    "2\r\nh\r\n");
    // Too few other lines: the counter lines keep their places.
    EXPECT_EQ(recordtext(7, "p1", "RX: 1", "TX: 2", {}),
              "time=7\r\nsh dev p1\r\n\r\n\r\nRX: 1\r\n\r\n\r\n\r\n\r\n\r\nTX: 2\r\n");
    EXPECT_EQ(counterline("  Rx bytes", 4294967295u), "  Rx bytes: 4294967295");
}

TEST(PollRecord, MarkerLines) {
    struct Case {
        const char *line;
        const char *time; // nullptr: no marker line
    } cases[] = {
        {"time=915148800\r\n", "915148800\r\n"},
        {"[Save] bcc> time=7\r\n", "7\r\n"},
        {"  Rx bytes: 12time=915149042\r\n", "915149042\r\n"}, // a cut line, then a marker
        {"time=\r\n", nullptr},
        {"uptime=long\r\n", nullptr},
        {"time=x time=5\n", "5\n"},
        {"time=91514time=915149163\r\n", "915149163\r\n"}, // a cut marker, then the next
        {"sh dev wan/WAN01\r\n", nullptr},
    };
    for (const Case &c : cases) {
        const char *t = markertext(c.line);
        if (c.time == nullptr) {
            EXPECT_EQ(t, nullptr) << c.line;
        } else {
            ASSERT_NE(t, nullptr) << c.line;
            EXPECT_STREQ(t, c.time);
        }
    }
}

TEST(PollRecord, CounterLines) {
    struct Case {
        const char *line;
        bool ok;
        std::uint32_t value;
    } cases[] = {
        {"  Rx bytes : 12345\n", true, 12345},
        {"Rx: 1:2\n", true, 1},
        {"  12345 x\n", false, 0},
        {"Tx bytes: 99999999999\n", true, 4294967295u},
        {"Tx bytes:   +7\n", true, 7},
        // No digit behind the ":" (a line cut on disk, another shape): no counter, so the
        // record is not whole, rather than a counter of 0.
        {"Tx bytes: none\n", false, 0},
        {"  Bytes transmitted :\n", false, 0},
        {"  Bytes transmitted :      \n", false, 0},
        {"Tx bytes: -\n", false, 0},
    };
    for (const Case &c : cases) {
        std::uint32_t v = 0;
        EXPECT_EQ(readcounter(c.line, v), c.ok) << c.line;
        EXPECT_EQ(v, c.value) << c.line;
    }
}

TEST(PollRecord, RecordsAndTheirPlaceInTheFile) {
    std::string first = logprompt + logrecord({915148800, 1000, 500});
    std::string second = logprompt + logrecord({915148921, 1600, 700});
    std::vector<PollRecord> recs = readall(first + second + logprompt);
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].time, 915148800u);
    EXPECT_EQ(recs[0].rx, 1000u);
    EXPECT_EQ(recs[0].tx, 500u);
    EXPECT_EQ(recs[0].start, 0);
    EXPECT_EQ(recs[1].start, std::int64_t(first.size()));
    EXPECT_EQ(recs[1].rx, 1600u);
    // The record ends behind its transmit line, the 10th line after the marker.
    std::size_t at = 0;
    for (int n = 0; n <= rectxline; ++n)
        at = first.find('\n', at) + 1;
    EXPECT_EQ(recs[0].end, std::int64_t(at));
}

TEST(PollRecord, RecordsThatGiveNoFigures) {
    std::string good = logrecord({915148800, 1000, 500});
    const std::string torn = std::string("\r\n") + reccutline + "\r\n";
    std::string nocolon = logrecord(915149000, "  Rx bytes 1000", "  Tx bytes: 9");
    std::string whole = good + nocolon + logrecord({915149200, 3000, 900});
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::uint32_t> times;
    } cases[] = {
        {"empty file", "", {}},
        {"no marker", "sh dev wan/WAN01\r\n  Rx bytes: 5\r\n", {}},
        {"receive line without colon", whole, {915148800, 915149200}},
        {"cut before the transmit line", good + good.substr(0, good.size() / 2), {915148800}},
        {"transmit line still being written",
         good + good.substr(0, good.find("Tx bytes") + 20),
         {915148800}},
        {"cut short by the next marker",
         good.substr(0, good.find("Rx packets")) + whole,
         {915148800, 915149200}},
        {"a marker on the transmit line's place",
         good.substr(0, good.find("  Tx bytes")) + logrecord({915149300, 1, 2}),
         {915149300}},
        // The terminal started again on a log torn inside a line: its line end and the cut
        // line, then its own records.
        {"torn inside the transmit counter's digits",
         good.substr(0, good.find("  Tx bytes") + 13) + torn + whole,
         {915148800, 915149200}},
        {"torn right behind the transmit line's colon",
         good.substr(0, good.find("  Tx bytes") + 11) + torn + whole,
         {915148800, 915149200}},
        {"torn after the transmit line's CR",
         good.substr(0, good.find("\n", good.find("  Tx bytes"))) + torn + good,
         {915148800}},
        {"torn inside the receive counter",
         good.substr(0, good.find("  Rx bytes") + 12) + torn + good,
         {915148800}},
        {"torn inside the marker", good.substr(0, 9) + torn + good, {915148800}},
        {"torn in the prompt behind a whole record",
         good + "[Save] b" + torn + good,
         {915148800, 915148800}},
        {"the cut line several lines behind the transmit line",
         good + "  Rx packets: 1\r\n" + reccutline + "\r\n",
         {915148800}},
        {"a line that only begins like the cut line",
         good.substr(0, good.find("  Rx packets")) + std::string(reccutline, 10) + "\r\n" +
             good.substr(good.find("  Rx packets")),
         {915148800}},
    };
    for (const Case &c : cases) {
        std::vector<std::uint32_t> times;
        for (const PollRecord &r : readall(c.text))
            times.push_back(r.time);
        EXPECT_EQ(times, c.times) << c.name;
    }
}

// The sum extraction's choice: the last record the scan takes, from its marker line
// (with the prompt in front of it) to the next marker line or the end of the file.
TEST(PollRecord, LastRecord) {
    std::string r1 = logprompt + logrecord({915148800, 1000, 500});
    std::string r2 = logprompt + logrecord({915148921, 1600, 700});
    std::string cut = logprompt + logrecord({915149042, 2000, 900});
    cut = cut.substr(0, cut.find("  Rx packets"));
    std::string tail = logprompt;
    struct Case {
        const char *name;
        std::string text;
        bool found;
        std::size_t start, end;
    } cases[] = {
        {"two records, the prompt at the end", r1 + r2 + tail, true, r1.size(),
         (r1 + r2 + tail).size()},
        {"a cut record behind the last whole one", r1 + r2 + cut, true, r1.size(),
         (r1 + r2).size()},
        {"a record still being written", r1 + r2 + r2.substr(0, r2.size() - 40), true, r1.size(),
         (r1 + r2).size()},
        {"a cut record before the last whole one", r1 + cut + r2 + tail, true, (r1 + cut).size(),
         (r1 + cut + r2 + tail).size()},
        // A line cut inside belongs to the marker line that continues it.
        {"a cut inside a line before the last whole one", r1 + cut + "  Rx pa" + r2, true,
         (r1 + cut).size(), (r1 + cut + "  Rx pa" + r2).size()},
        {"no whole record", cut + tail, false, 0, 0},
        {"empty", "", false, 0, 0},
    };
    for (const Case &c : cases) {
        std::string text = c.text;
        std::FILE *f = text.empty() ? std::tmpfile() : fmemopen(text.data(), text.size(), "rb");
        ASSERT_NE(f, nullptr);
        std::int64_t start = -1, end = -1;
        EXPECT_EQ(lastrecord(f, start, end), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(start, std::int64_t(c.start)) << c.name;
            EXPECT_EQ(end, std::int64_t(c.end)) << c.name;
        }
        std::fclose(f);
    }
}

// RecordReader works on whole blocks; the records it finds, where they lie and what
// markerafter says behind each must be those of the rule applied one piece at a time.
// Each text is read on its own and again placed around the first block boundary (64 KiB)
// behind whole records, and repeated past the later boundaries, which move with the lines.
TEST(PollRecord, BlockReadingGivesThePieceByPieceRecords) {
    const std::string rec = logprompt + logrecord({915148800, 1000, 500});
    const std::string rec2 = logprompt + logrecord({915148921, 1600, 700});
    auto line = [](std::size_t n, char c = 'x') { return std::string(n, c); };
    auto swapline = [&](const std::string &r, const char *label, const std::string &with) {
        std::size_t at = r.find(label);
        std::size_t end = r.find("\r\n", at);
        return r.substr(0, at) + with + r.substr(end);
    };
    struct Case {
        const char *name;
        std::string text;
    } cases[] = {
        {"the golden log", fixturefile("golden.log")},
        {"lines of 1022, 1023 and 1024 characters before a record",
         line(1022) + "\r\n" + line(1023) + "\r\n" + line(1024) + "\r\n" + rec + rec2},
        {"a receive line of 1023 characters counts as two lines",
         swapline(rec, "  Rx bytes", "  Rx bytes: 5" + line(1010)) + rec2},
        {"a receive line of 1023 characters and an LF",
         swapline(rec, "  Rx bytes", "  Rx bytes: 5" + line(1010) + "\n")},
        {"a receive line that ends at the piece's last place",
         swapline(rec, "  Rx bytes", "  Rx bytes: 5" + line(1009)) + rec2},
        {"a CR on the piece's last place before the LF",
         line(1022) + "\r\n" + line(1021) + "\r\r\n" + rec},
        {"a marker split by the piece boundary", line(1020) + "time=915148800\r\n" + rec2},
        {"a marker whose digit starts the next piece", line(1018) + "time=915148800\r\n" + rec2},
        {"a marker that ends a piece", line(1009) + "time=915148800\r\n" + rec2},
        {"a marker behind a NUL", std::string("ab\0", 3) + "time=915148800\r\n" + rec2},
        {"a NUL in the transmit line", swapline(rec, "  Tx bytes", std::string("  Tx\0: 9", 8))},
        {"a marker without digits, a lone CR", "time=\r\ntime=x\rtime=7\r\r" + rec + "time=8\r"},
        {"two markers on one line", "time=91514time=915149163\r\n" + rec.substr(30) + rec2},
        {"LF line ends", "time=5\nsh dev a\n\n\nRx: 1\n\n\n\n\n\nTx: 2\n" + rec},
        {"a marker among the ten lines", swapline(rec, "  Rx packets", "xtime=915149000") + rec2},
        {"a transmit line of 1023 characters at the end",
         rec + rec2.substr(0, rec2.find("  Tx bytes")) + "  Tx bytes: 7" + line(1010)},
        {"a transmit line cut by the end", rec + rec2.substr(0, rec2.find("  Tx bytes") + 15)},
        {"a record cut by the end before its transmit line", rec + rec2.substr(0, 120)},
        {"a line of 3000 characters holding a marker in its third piece",
         line(2046) + "time=915149000" + line(940) + "\r\n" + rec2},
        {"the cut line behind a torn transmit counter",
         rec.substr(0, rec.find("  Tx bytes") + 13) + "\r\n" + reccutline + "\r\n" + rec2},
        {"the cut line among the ten lines", swapline(rec, "  Rx packets", reccutline) + rec2},
        {"the cut line behind a whole transmit line at the end of the file",
         rec.substr(0, rec.find("  Rx packets")) + rec.substr(rec.find("  Tx bytes")) + reccutline},
        {"a marker right behind the transmit line",
         rec.substr(0, rec.find("  Tx bytes")) + "  Tx bytes: 5\r\n" + rec2},
        {"the cut line with an LF, and cut short", rec.substr(0, rec.find("  Tx bytes") + 12) +
                                                       "\n" + reccutline + "\n" + rec2 +
                                                       std::string(reccutline, 5)},
        {"a marker line that is the third piece of a line", line(2046) + rec + rec2},
        {"an echo line of 1023 characters", swapline(rec, "sh dev", "sh dev " + line(1016)) + rec2},
        {"ten lines longer than a piece together", swapline(rec, "  Rx packets", line(900)) + rec2},
    };
    const std::string golden = fixturefile("golden.log");
    std::string records; // whole records in front of a text
    while (records.size() < 70000)
        records += golden;
    for (const Case &c : cases) {
        std::vector<std::string> placed = {c.text};
        for (std::size_t before : {0, 1, 2, 5, 6, 13, 100, 1023, 1024, 1025, 1500}) {
            // The text starts before bytes ahead of the boundary.
            std::string t = records.substr(0, 65536 - before) + c.text;
            placed.push_back(t);
        }
        std::string repeated;
        while (repeated.size() < 3 * 65536)
            repeated += c.text + rec;
        placed.push_back(repeated);
        for (std::string &t : placed) {
            std::FILE *f = fmemopen(t.data(), t.size(), "rb");
            ASSERT_NE(f, nullptr);
            std::vector<ReadRecord> want = piecerecords(f);
            std::rewind(f);
            std::vector<ReadRecord> got = blockrecords(f);
            std::fclose(f);
            ASSERT_EQ(got.size(), want.size()) << c.name << ", " << t.size() << " bytes";
            for (std::size_t i = 0; i < got.size(); ++i)
                ASSERT_TRUE(got[i] == want[i])
                    << c.name << ", " << t.size() << " bytes, record " << i << ": time "
                    << got[i].rec.time << "/" << want[i].rec.time << " start " << got[i].rec.start
                    << "/" << want[i].rec.start << " end " << got[i].rec.end << "/"
                    << want[i].rec.end << " after " << got[i].after << "/" << want[i].after;
        }
    }
}

} // namespace
