/*
 * Turns poll records into lines of numbers in the history file, keeping only the previous record's
 * counters and time between steps. Both scanlog forms wrap their input in a RecordReader and hand
 * it to scanrecords, which gathers the rows in a RowWriter. Rows reach the stream when the block
 * fills up and at the final flush, so totalcount counts only once that flush has succeeded. The
 * file is left positioned behind the last row, and the caller rewinds it before reading back.
 */
#include "report/scan.h"

#include <cstring>
#include <memory>

#include "common/clockstr.h"
#include "common/counter.h"
#include "common/logopen.h"
#include "common/pollrecord.h"

namespace {

// Writes the decimal digits of v at p (at most 10); returns the end.  Two digits a step,
// from the last one back.
char *putnumber(char *p, std::uint32_t v) {
    static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324"
                                    "25262728293031323334353637383940414243444546474849"
                                    "50515253545556575859606162636465666768697071727374"
                                    "75767778798081828384858687888990919293949596979899";
    // The length is needed first because the digits are filled in from the back; 0 counts as one
    // digit.
    const int n = v >= 100000 ? (v >= 10000000 ? (v >= 1000000000  ? 10
                                                  : v >= 100000000 ? 9
                                                                   : 8)
                                               : (v >= 1000000 ? 7 : 6))
                              : (v >= 1000 ? (v >= 10000 ? 5 : 4)
                                           : (v >= 100  ? 3
                                              : v >= 10 ? 2
                                                        : 1));
    char *end = p + n, *d = end;
    while (v >= 100) {
        // For v = 1234 the pair 34 gives offset 68, where "34" stands; v becomes 12, which the
        // branch after the loop writes in front.
        const std::uint32_t pair = v % 100 * 2;
        v /= 100;
        d -= 2;
        d[0] = pairs[pair];
        d[1] = pairs[pair + 1];
    }
    if (v >= 10) {
        d[-2] = pairs[v * 2];
        d[-1] = pairs[v * 2 + 1];
    } else {
        d[-1] = char('0' + v);
    }
    return end;
}

// The history rows, gathered in a block and written a block at a time.
class RowWriter {
  public:
    explicit RowWriter(std::FILE *f) : f_(f) {}
    RowWriter(const RowWriter &) = delete;
    RowWriter &operator=(const RowWriter &) = delete;

    // One row of count (at most 5) numbers: "%u %u ...\n".
    void put(const std::uint32_t *values, int count) {
        // Making room before the row starts means put needs no check per number, as long as count
        // stays within the 5 that rowcap allows for.
        if (sizeof buf_ - n_ < rowcap) flush();
        char *p = buf_ + n_;
        for (int i = 0; i < count; ++i) {
            if (i > 0) *p++ = ' ';
            p = putnumber(p, values[i]);
        }
        *p++ = '\n';
        n_ = std::size_t(p - buf_);
    }
    // Writes what is gathered; false when any write failed.
    bool flush() {
        // ok_ is never set back to true, so a write that failed early in the scan still shows in
        // the last flush. The block is emptied even then, which keeps room for later rows.
        if (n_ > 0 && std::fwrite(buf_, 1, n_, f_) != n_) ok_ = false;
        n_ = 0;
        return ok_;
    }

  private:
    static constexpr std::size_t rowcap = 5 * 11; // five numbers and their separators
    std::FILE *f_;
    char buf_[65536];
    std::size_t n_ = 0;
    bool ok_ = true;
};

} // namespace

namespace {

ScanResult scanrecords(RecordReader &records, const ScanParams &p, std::uint32_t &totalcount,
                       std::uint32_t *firsttime) {
    totalcount = 0;
    if (p.hist == nullptr) return ScanResult::nohistory;
    // The writer holds its 65536-byte block inside itself, so it goes on the heap rather than the
    // stack.
    auto rows = std::make_unique<RowWriter>(p.hist);

    PollRecord rec;
    std::uint32_t ultime1 = 0, ulrxbytes = 0, ultxbytes = 0;
    std::uint32_t ulrxprev = 0, ultxprev = 0, ultimeprev = 0;
    bool started = false;

    while (records.next(rec)) {
        ultime1 = rec.time;
        ulrxbytes = rec.rx;
        ultxbytes = rec.tx;
        if (p.summode) {
            // The day is compared only until the first match; after that, records of later days
            // are taken too.
            if (!started &&
                (p.dates || std::strcmp(daytext(clockstring(ultime1)), p.startday) == 0))
                started = true;
            if (!started) continue;
            // With days = 3, the fourth record from the start day on ends the loop and totalcount
            // stays 3.
            if (totalcount >= std::uint32_t(p.days)) break;
            if (totalcount == 0 && firsttime != nullptr) *firsttime = ultime1;
            const std::uint32_t row[3] = {ultime1, ulrxbytes, ultxbytes};
            rows->put(row, 3);
            ++totalcount;
        } else {
            if (totalcount == 0 && firsttime != nullptr) *firsttime = ultime1;
            if (totalcount > 0) {
                const std::uint32_t row[5] = {
                    ultime1, ulrxbytes,
                    counterdelta(ulrxprev, ulrxbytes, ultimeprev, ultime1, p.bandwidth), ultxbytes,
                    counterdelta(ultxprev, ultxbytes, ultimeprev, ultime1, p.bandwidth)};
                rows->put(row, 5);
            }
            ++totalcount;
            ulrxprev = ulrxbytes;
            ultxprev = ultxbytes;
            ultimeprev = ultime1;
        }
    }

    bool writeok = rows->flush();
    // fflush stands left of && so that it runs even after a failed block write; either failure
    // makes the result nohistory.
    writeok = std::fflush(p.hist) == 0 && writeok;
    if (!writeok) {
        totalcount = 0;
        return ScanResult::nohistory;
    }
    if (totalcount == 0) return ScanResult::notfound;
    // Delta mode has counted records, one more than its rows: three records leave 2, and a single
    // record leaves 0 but still returns rows, not notfound.
    if (!p.summode) --totalcount;
    return ScanResult::rows;
}

} // namespace

ScanResult scanlog(std::FILE *in, const ScanParams &p, std::uint32_t &totalcount,
                   std::uint32_t *firsttime) {
    RecordReader records(in);
    return scanrecords(records, p, totalcount, firsttime);
}

ScanResult scanlog(LogFile &in, const ScanParams &p, std::uint32_t &totalcount,
                   std::uint32_t *firsttime) {
    // The reader pulls its bytes through LogFile::read with in as the context; whether the size
    // bound was passed is not part of the result, so the caller asks in afterwards.
    RecordReader records(LogFile::read, &in);
    return scanrecords(records, p, totalcount, firsttime);
}
