// Fuzz target: the report branches that follow the scan, on a history file of any
// numbers.  The input gives the branch, the switches, the channel capacity, the asked
// time and then the rows: 20 bytes a delta row (load chart, point query) or 12 bytes a
// summary row (summary chart), written to "histout.dat" exactly as the scan writes them.
// Promised: no fault for any numbers (capacity 0, counters that fall, times out of any
// order); a page line that embeds an image names a GIF that decodes to the width and
// height the row count implies, and every chart's GIF decodes to the colour table and
// pixels of gd's own GIF of the image; point query output is either nothing, its four texts,
// or the answer to a time without minutes.
#include <cstring>
#include <gd.h>
#include <string>

#include "fuzz/fuzzenv.h"
#include "report/gifwrite.h"
#include "report/histfile.h"
#include "report/loadchart.h"
#include "report/pointquery.h"
#include "report/sumchart.h"
#include "tests/testutil/gifsame.h"

namespace {

std::uint32_t take32(const std::uint8_t *&p, const std::uint8_t *end) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4 && p < end; ++i)
        v = (v << 8) | *p++;
    return v;
}

bool startswith(const std::string &s, const char *prefix) {
    return s.rfind(prefix, 0) == 0;
}

void checkimage(const std::string &page, int wantw) {
    const char *line = "<center><img src=\"/images/plovixout.gif\" border=0></center>";
    if (page.find(line) == std::string::npos) return;
    std::string gif = fuzzenv::readfile("plovixout.gif");
    gdImagePtr im = gdImageCreateFromGifPtr(int(gif.size()), gif.data());
    FUZZ_CHECK(im != nullptr);
    FUZZ_CHECK(gdImageSX(im) == wantw);
    FUZZ_CHECK(gdImageSY(im) == 300);
    gdImageDestroy(im);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzenv::enterworkdir();
    // Every chart's GIF decodes to what gd's own GIF of the image decodes to.
    watchgifs(
        [](gdImagePtr im, const std::string &gif) { FUZZ_CHECK(gifdiffers(im, gif).empty()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 10) return 0;
    const std::uint8_t *p = data, *end = data + size;
    std::uint8_t branch = *p++ % 4;
    std::uint8_t flags = *p++;
    std::uint32_t ulmaxvalue = take32(p, end);
    // The asked time of the point query: up to 29 characters, ended by a NUL in the input.
    char time[30] = {0};
    for (std::size_t i = 0; i < 29 && p < end; ++i) {
        char c = char(*p++);
        if (c == '\0') break;
        time[i] = c;
    }
    const char *vgrid = (flags & 1) ? "on" : "off";
    const char *hgrid = (flags & 2) ? "on" : "off";
    std::int32_t bandwidth = std::int32_t(ulmaxvalue);

    std::string hist;
    std::uint32_t rows = 0;
    std::size_t rowbytes = branch == 3 ? 12 : 20;
    char row[80];
    while (std::size_t(end - p) >= rowbytes) {
        std::uint32_t v[5];
        for (std::size_t i = 0; i < rowbytes / 4; ++i)
            v[i] = take32(p, end);
        if (branch == 3) {
            std::snprintf(row, sizeof row, "%u %u %u\n", v[0], v[1], v[2]);
        } else {
            std::snprintf(row, sizeof row, "%u %u %u %u %u\n", v[0], v[1], v[2], v[3], v[4]);
        }
        hist += row;
        ++rows;
    }
    fuzzenv::writefile(histname, hist);
    std::remove("plovixout.gif");

    char *buf = nullptr;
    std::size_t len = 0;
    std::FILE *out = open_memstream(&buf, &len);
    FUZZ_CHECK(out != nullptr);
    // Flag bit 3 draws the chart into the page as well; bits 4 and 5 pick the poll
    // interval and the first record's time that the gap rule measures against.
    const ChartOut to{"plovixout.gif", "/images/plovixout.gif", (flags & 8) != 0};
    const std::int32_t qtime = (flags & 16) ? std::int32_t(ulmaxvalue % 100000) : 120;
    const std::int64_t firsttime = (flags & 32) ? std::int64_t(ulmaxvalue) : -1;
    std::FILE *in = std::fopen(histname, "r");
    FUZZ_CHECK(in != nullptr);
    switch (branch) {
    case 0:
        loadchart(out, in, "rxloaddyn", vgrid, hgrid, ulmaxvalue, rows, qtime, bandwidth, firsttime,
                  to);
        break;
    case 1:
        loadchart(out, in, (flags & 4) ? "" : "txloaddyn", vgrid, hgrid, ulmaxvalue, rows, qtime,
                  bandwidth, firsttime, to);
        break;
    case 2:
        pointquery(out, in, time, rows);
        break;
    default:
        if (rows >= 2) sumchart(out, in, hgrid, rows, bandwidth, to);
        break;
    }
    std::fclose(in);
    std::fclose(out);
    std::string page(buf, len);
    std::free(buf);

    if (branch <= 1) {
        std::uint32_t w = rows + 30 < 350 ? 350 : rows + 30;
        checkimage(page, int(w > 65535 ? 65535 : w));
    } else if (branch == 3) {
        std::uint32_t w = 30 * rows + 30 < 400 ? 400 : 30 * rows + 30;
        checkimage(page, int(w));
    } else if (!page.empty() && page != "<p>The entered time is not valid !</p>") {
        FUZZ_CHECK(startswith(page, "<p>Morvesa VARL-IP Summary Statistics:<br><br>Time: "));
        FUZZ_CHECK(page.find("<br>Rx Bytes: ") != std::string::npos);
        FUZZ_CHECK(page.size() >= 4 && page.compare(page.size() - 4, 4, "</p>") == 0);
    }
    return 0;
}
