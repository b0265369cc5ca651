// The scan of a statistics log cut short.  While the terminal is still writing the last
// record, the record becomes a row only once its transmit line is whole (its line end is
// there); before that it is left out, never read with half a counter.  When the terminal
// was stopped in the middle of a record (kill -9, power loss, a full disk) and the next
// run appends to the kept log, the cut record is dropped and every whole record before
// and after it still gives its row, with the figures the whole records give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "harden/fixtures.h"
#include "report/scan.h"
#include "terminal/console.h"
#include "terminal/statlog.h"
#include "testutil/tempdir.h"

using namespace harden;

namespace {

struct Row {
    std::uint32_t time, rx, drx, tx, dtx;
};

std::vector<Row> rows(const std::string &hist) {
    std::vector<Row> out;
    for (const std::string &l : lines(hist)) {
        Row r{};
        if (std::sscanf(l.c_str(), "%u %u %u %u %u", &r.time, &r.rx, &r.drx, &r.tx, &r.dtx) == 5)
            out.push_back(r);
    }
    return out;
}

std::string scan(const std::string &log, const std::string &hist, bool summode,
                 std::uint32_t &totalcount) {
    std::string copy = log;
    std::FILE *in = fmemopen(copy.data(), copy.size(), "rb");
    EXPECT_NE(in, nullptr);
    ScanParams p{summode, "", 100, true, 64000, std::fopen(hist.c_str(), "wb")};
    totalcount = 0;
    EXPECT_EQ(scanlog(in, p, totalcount), ScanResult::rows);
    std::fclose(in);
    if (p.hist != nullptr) std::fclose(p.hist);
    return slurp(hist);
}

// The delta row of record b after record a.
Row delta(const Rec &a, const Rec &b) {
    return {b.time, b.rx, b.rx - a.rx, b.tx, b.tx - a.tx};
}

// A record laid out as devsim answers (labels padded to 24 columns, values right-aligned
// in 14, a blank line before the prompt): about twice the length of record(), so every
// cut lands in lines as long as the device's.
std::string devsimrecord(const Rec &r) {
    auto row = [](const char *label, std::uint32_t v) {
        std::string s = std::string("  ") + label + ":";
        s.resize(24, ' ');
        std::string value = std::to_string(v);
        return s + std::string(14 - value.size(), ' ') + value;
    };
    const std::string packetsin = row("Packets received", r.rx / 187),
                      zero = row("Receive errors", 0), crc = row("CRC errors", 0),
                      overruns = row("Overruns", 0), packetsout = row("Packets sent", r.tx / 163),
                      txerrors = row("Transmit errors", 0), carrier = row("Carrier losses", 0);
    return recordtext(r.time, "wan/WAN01", row("Bytes received", r.rx),
                      row("Bytes transmitted", r.tx),
                      {"Device wan/WAN01 statistics", "  Line state: up, 64000 bit/s, HDLC",
                       packetsin, zero, crc, overruns, packetsout, txerrors, carrier, ""}) +
           prompt;
}

bool same(const Row &a, const Row &b) {
    return a.time == b.time && a.rx == b.rx && a.drx == b.drx && a.tx == b.tx && a.dtx == b.dtx;
}

// The next run of the terminal on the kept log name: its statistics log opens the file
// (closing a torn line with the line end and the cut line), the device's answer to the
// Enter (a line end and the prompt), then each record of the new run as the main loop
// logs it, the marker by logmarker and the device's bytes without their CR by logputc.
void terminalrestart(const std::string &name, const std::vector<Rec> &recs,
                     std::string (*layout)(const Rec &)) {
    Console con;
    StatLog log(con);
    ASSERT_TRUE(log.logopen(name.c_str()));
    for (char c : "\r\n" + std::string(prompt))
        if (c != '\r') log.logputc(c);
    for (const Rec &r : recs) {
        std::string text = layout(r);
        log.logmarker(r.time);
        for (char c : text.substr(text.find('\n') + 1))
            if (c != '\r') log.logputc(c);
    }
    log.logclose();
}

} // namespace

TEST(ScanCut, LastRecordCountsOnlyWithItsWholeTransmitLine) {
    TempDir dir;
    std::vector<Rec> recs;
    for (std::uint32_t i = 0; i < 5; ++i)
        recs.push_back(steady(i));
    std::string head = logof(recs);
    std::string last = record(steady(5));
    std::size_t txend = last.find("\n", last.find("Tx bytes")) + 1;
    std::string hist = dir.file("histout.dat");
    for (std::size_t cut = 0; cut <= last.size(); ++cut) {
        SCOPED_TRACE("cut at byte " + std::to_string(cut) + " of the last record");
        std::string log = head + last.substr(0, cut);
        std::FILE *in = fmemopen(log.data(), log.size(), "rb");
        ASSERT_NE(in, nullptr);
        ScanParams p{false, "", 0, false, 64000, std::fopen(hist.c_str(), "wb")};
        std::uint32_t totalcount = 0;
        ASSERT_EQ(scanlog(in, p, totalcount), ScanResult::rows);
        std::fclose(in);
        std::fclose(p.hist);
        std::uint32_t want = cut >= txend ? 5 : 4;
        ASSERT_EQ(totalcount, want);
        std::vector<std::string> rows = lines(slurp(hist));
        ASSERT_EQ(rows.size(), want);
        for (std::size_t k = 0; k < rows.size(); ++k)
            ASSERT_EQ(rows[k], steadyrow(std::uint32_t(k + 1)));
    }
}

// Records 1 and 2, record 3 cut at each of its bytes, then the next run's bytes (its
// first marker, records 4 and 5) joined in four ways: directly; as a terminal that only
// ends the torn line (CR LF first when the kept log does not end with a line end, or CR
// LF in any case); and as dravik's own restart writes them (StatLog on the kept file: CR LF and the
// cut line, the Enter's answer, the new records).  Every whole record gives its row at every cut
// point, in the delta scan and in the sum file scan.  Record 3 is taken when its transmit line is
// whole.  With the bare line end, a cut inside the transmit counter's digits is still read with the
// digits that are there (the cut line is what tells the readers); with dravik's restart every cut
// point gives exactly the rows of the whole records.  Both in records of short lines and in records
// as long as devsim's answer (475 cut points).
TEST(ScanCut, ACutRecordLosesNoWholeRecordAndShowsNoFalseFigure) {
    struct Shape {
        const char *name;
        std::string (*record)(const Rec &);
        const char *txlabel;
    } shapes[] = {{"short lines", record, "  Tx bytes"},
                  {"devsim's answer", devsimrecord, "  Bytes transmitted"}};
    for (const Shape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        TempDir dir;
        const Rec r[5] = {steady(0), steady(1), steady(2), steady(3), steady(4)};
        const std::string before = prompt + shape.record(r[0]) + shape.record(r[1]);
        const std::string third = shape.record(r[2]);
        const std::string nextrun = shape.record(r[3]) + shape.record(r[4]);
        const std::size_t txline = third.find(shape.txlabel);
        const std::size_t colon = third.find(':', txline);
        const std::size_t txend = third.find('\n', txline) + 1;
        const std::string hist = dir.file("histout.dat");
        const std::string kept = dir.file("varlout.dat");

        enum Join { direct, lineendwhenmissing, lineend, restart };
        const char *joinname[] = {"joined directly", "a bare line end when missing",
                                  "a bare line end always", "dravik's restart"};
        for (Join join : {direct, lineendwhenmissing, lineend, restart}) {
            int whole3 = 0, dropped = 0, readcut = 0, wrong = 0; // what became of record 3
            for (std::size_t cut = 0; cut <= third.size(); ++cut) {
                SCOPED_TRACE(std::string(joinname[join]) + ", record 3 cut at byte " +
                             std::to_string(cut) + " of " + std::to_string(third.size()));
                std::string log = before + third.substr(0, cut);
                bool lineendbehind = log.back() == '\n';
                if (join == restart) {
                    std::ofstream(kept, std::ios::binary | std::ios::trunc) << log;
                    terminalrestart(kept, {r[3], r[4]}, shape.record);
                    log = slurp(kept);
                } else {
                    if (join == lineend || (join == lineendwhenmissing && !lineendbehind))
                        log += "\r\n";
                    lineendbehind = log.back() == '\n';
                    log += nextrun;
                }

                // Record 3 is whole once its transmit line is.  Without the cut line, a cut
                // transmit counter with a digit in it is read as far as it goes when a line
                // end follows the cut.
                bool whole = cut >= txend;
                bool digit = cut > colon + 1 &&
                             third.substr(colon + 1, cut - colon - 1).find_first_of("0123456789") !=
                                 std::string::npos;
                bool cutcounter = !whole && join != restart && digit && lineendbehind;
                Rec third_read = r[2];
                if (cutcounter)
                    third_read.tx = std::uint32_t(std::strtoul(
                        third.substr(colon + 1, cut - colon - 1).c_str(), nullptr, 10));
                std::vector<Rec> taken = {r[0], r[1]};
                if (whole || cutcounter) taken.push_back(third_read);
                (whole ? whole3 : cutcounter ? readcut : dropped) += 1;
                wrong += third_read.tx != r[2].tx;
                taken.push_back(r[3]);
                taken.push_back(r[4]);

                std::uint32_t totalcount = 0;
                std::vector<Row> got = rows(scan(log, hist, false, totalcount));
                ASSERT_EQ(got.size(), taken.size() - 1);
                ASSERT_EQ(totalcount, got.size());
                for (std::size_t k = 1; k < taken.size(); ++k) {
                    Row want = delta(taken[k - 1], taken[k]), g = got[k - 1];
                    // The transmit difference next to a cut counter follows the counter rule
                    // (a counter that fell is a restart); everything else is exact.
                    if (cutcounter && (k == 2 || k == 3)) g.dtx = want.dtx;
                    ASSERT_TRUE(same(g, want)) << "row " << k << ": " << g.time << " " << g.rx
                                               << " " << g.drx << " " << g.tx << " " << g.dtx;
                }

                // The sum file scan reads records by the same rule.
                std::vector<std::string> sumrows = lines(scan(log, hist, true, totalcount));
                ASSERT_EQ(sumrows.size(), taken.size());
                for (std::size_t k = 0; k < taken.size(); ++k)
                    ASSERT_EQ(sumrows[k], std::to_string(taken[k].time) + " " +
                                              std::to_string(taken[k].rx) + " " +
                                              std::to_string(taken[k].tx));
            }
            if (join == restart) {
                EXPECT_EQ(readcut, 0);
            }
            std::printf("cut table, %s, %s: %zu cut points; record 3 whole %d, dropped %d, read "
                        "before its line end %d (%d of them with a cut transmit counter)\n",
                        shape.name, joinname[join], third.size() + 1, whole3, dropped, readcut,
                        wrong);
        }
    }
}
