// The scan of a statistics log that the terminal is still writing, cut at every byte of
// its last record: the record becomes a row only once its transmit line is whole (its
// line end is there); before that it is left out, never read with half a counter.
#include <gtest/gtest.h>

#include "harden/fixtures.h"
#include "report/scan.h"
#include "testutil/tempdir.h"

using namespace harden;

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
        ScanParams p{false, "", 0, false, 64000, hist.c_str()};
        std::uint32_t totalcount = 0;
        ASSERT_EQ(scanlog(in, p, totalcount), ScanResult::rows);
        std::fclose(in);
        std::uint32_t want = cut >= txend ? 5 : 4;
        ASSERT_EQ(totalcount, want);
        std::vector<std::string> rows = lines(slurp(hist));
        ASSERT_EQ(rows.size(), want);
        for (std::size_t k = 0; k < rows.size(); ++k)
            ASSERT_EQ(rows[k], steadyrow(std::uint32_t(k + 1)));
    }
}
