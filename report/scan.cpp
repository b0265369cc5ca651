#include "report/scan.h"

#include <cstring>

#include "common/clockstr.h"
#include "common/counter.h"
#include "common/pollrecord.h"

namespace {

// Appends the decimal digits of v at p; returns the end.
char *putnumber(char *p, std::uint32_t v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// Writes one history row of count numbers ("%u %u ...\n").
bool putrow(std::FILE *hist, const std::uint32_t *values, int count) {
    char row[64];
    char *p = row;
    for (int i = 0; i < count; ++i) {
        if (i > 0) *p++ = ' ';
        p = putnumber(p, values[i]);
    }
    *p++ = '\n';
    std::size_t len = std::size_t(p - row);
    return std::fwrite(row, 1, len, hist) == len;
}

} // namespace

ScanResult scanlog(std::FILE *in, const ScanParams &p, std::uint32_t &totalcount,
                   std::uint32_t *firsttime) {
    totalcount = 0;
    std::remove(p.histpath);
    std::FILE *hist = std::fopen(p.histpath, "wb");
    if (hist == nullptr) return ScanResult::nohistory;
    static char histbuf[65536];
    std::setvbuf(hist, histbuf, _IOFBF, sizeof histbuf);

    RecordReader records(in);
    PollRecord rec;
    std::uint32_t ultime1 = 0, ulrxbytes = 0, ultxbytes = 0;
    std::uint32_t ulrxprev = 0, ultxprev = 0, ultimeprev = 0;
    bool started = false;
    bool writeok = true;

    while (records.next(rec)) {
        ultime1 = rec.time;
        ulrxbytes = rec.rx;
        ultxbytes = rec.tx;
        if (p.summode) {
            if (!started &&
                (p.dates || std::strcmp(daytext(clockstring(ultime1)), p.startday) == 0))
                started = true;
            if (!started) continue;
            if (totalcount >= std::uint32_t(p.days)) break;
            if (totalcount == 0 && firsttime != nullptr) *firsttime = ultime1;
            const std::uint32_t row[3] = {ultime1, ulrxbytes, ultxbytes};
            writeok = putrow(hist, row, 3) && writeok;
            ++totalcount;
        } else {
            if (totalcount == 0 && firsttime != nullptr) *firsttime = ultime1;
            if (totalcount > 0) {
                const std::uint32_t row[5] = {
                    ultime1, ulrxbytes,
                    counterdelta(ulrxprev, ulrxbytes, ultimeprev, ultime1, p.bandwidth), ultxbytes,
                    counterdelta(ultxprev, ultxbytes, ultimeprev, ultime1, p.bandwidth)};
                writeok = putrow(hist, row, 5) && writeok;
            }
            ++totalcount;
            ulrxprev = ulrxbytes;
            ultxprev = ultxbytes;
            ultimeprev = ultime1;
        }
    }

    writeok = std::fclose(hist) == 0 && writeok;
    if (!writeok) {
        totalcount = 0;
        return ScanResult::nohistory;
    }
    if (totalcount == 0) return ScanResult::notfound;
    if (!p.summode) --totalcount;
    return ScanResult::rows;
}
