#include "report/loadchart.h"

#include <cstdint>
#include <cstring>

#include <gd.h>
#include <gdfontmb.h>
#include <gdfontt.h>

#include "common/counter.h"
#include "common/plovlib.h"
#include "report/chartimage.h"
#include "report/gifwrite.h"
#include "report/hist.h"

namespace {

constexpr int imageH = chartheight;
constexpr int fullbar = imageH - 30;                 // pixels of a column at 100 % of hitsmax
constexpr int gapmarktop = 282, gapmarkbottom = 288; // the mark of a gap, at the foot

// The hour (0..23) of a stored time value, from word 4 (hh:mm:ss) of its clock string.
int hourof(std::uint32_t t) {
    char hms[16];
    getsvalue(clockstring(t), hms, 4);
    return int(strtoi32(hms));
}

// Pixels of a column of value bytes when hitsmax bytes fill the chart: getbarHeight's
// floor(value x 270 / hitsmax), at most the full column.  A hitsmax past 32 bits (a fast
// channel over a long interval) is divided in 64 bits the same way.
int columnheight(std::uint64_t hitsmax, std::uint32_t value) {
    if (hitsmax > UINT32_MAX) return int(std::uint64_t(value) * std::uint64_t(fullbar) / hitsmax);
    const int h = getbarHeight(std::uint32_t(hitsmax), fullbar, value);
    return h > fullbar ? fullbar : h;
}

} // namespace

void loadchart(std::FILE *out, std::FILE *hist, const char *action, const char *vgrid,
               const char *hgrid, std::uint32_t ulmaxvalue, std::uint32_t totalcount,
               std::int32_t qtime, std::int32_t bandwidth, std::int64_t firsttime,
               const ChartOut &to) {
    std::int64_t imageW = std::int64_t(totalcount) + 30;
    if (imageW < 350) imageW = 350;
    ChartColours c{};
    gdImagePtr im_out = beginchart(out, imageW, c, hist);
    if (im_out == nullptr) return;
    imageW = gdImageSX(im_out);

    // Bounds pass: the first and the last row's time.  Every pass reads at most
    // totalcount rows, the number the scan wrote.
    char row[1024];
    std::uint32_t ultime1 = 0, ultime2 = 0, rows = 0;
    while (rows < totalcount && std::fgets(row, sizeof row, hist) != nullptr) {
        ultime2 = getlvalue(row, 1);
        if (rows == 0) ultime1 = ultime2;
        ++rows;
    }

    const bool rx = std::strcmp(action, "rxloaddyn") == 0;
    char title[64];
    copytext(title, "VARL-IP Channel Statistics");
    appendtext(title, rx ? " (Rx Bytes)" : " (Tx Bytes)");
    drawtext(im_out, gdFontTiny, 10, 0, title, c.white);

    // An empty history has no time range to show.
    if (rows > 0) {
        char range[64];
        char start[32];
        copytext(start, clockstring(ultime1));
        std::snprintf(range, sizeof range, "%s - %s", start, clockstring(ultime2));
        drawtext(im_out, gdFontTiny, 10, imageH - 8, range, c.white);
    }

    // Load columns, one pixel wide each; columns past the right edge are clipped.  A gap,
    // or an interval over the channel's capacity, gets its mark instead of a column.
    const int par = rx ? 3 : 5;
    std::rewind(hist);
    std::int64_t tprev = firsttime;
    const std::uint32_t persecond = bandwidth > 0 ? std::uint32_t(bandwidth / 8) : 0;
    for (std::uint32_t i = 0; i < rows && std::fgets(row, sizeof row, hist) != nullptr; ++i) {
        std::int64_t x = 20 + std::int64_t(i);
        if (x >= imageW) break;
        const std::int64_t t = getlvalue(row, 1);
        const bool tprevknown = tprev >= 0;
        const std::int64_t seconds = t - tprev;
        const bool gap = tprevknown && (intervalgap(seconds, qtime) ||
                                        intervalover(getlvalue(row, 3), seconds, bandwidth) ||
                                        intervalover(getlvalue(row, 5), seconds, bandwidth));
        tprev = t;
        if (gap) {
            gdImageLine(im_out, int(x), gapmarktop, int(x), gapmarkbottom, c.yellow);
            continue;
        }
        // The interval's own seconds, so a poll every qtime + 1 seconds is not measured
        // against qtime; a first row without the time before it keeps qtime's.
        const std::uint64_t hitsmax =
            tprevknown ? std::uint64_t(persecond) * std::uint64_t(seconds) : ulmaxvalue;
        const int barHeight = columnheight(hitsmax, getlvalue(row, par));
        for (int j = 0; j < barHeight; ++j) {
            gdImageSetPixel(im_out, int(x), imageH - 20 - j, c.red);
        }
    }

    // Hour marks: a dashed line where the hour changes, labelled unless it is hour 0.
    if (std::strcmp(vgrid, "on") == 0) {
        std::rewind(hist);
        int hrcount = -1;
        std::int64_t x = 20;
        for (std::uint32_t i = 0; i < rows && x < imageW; ++i, ++x) {
            if (std::fgets(row, sizeof row, hist) == nullptr) break;
            int vcount = hourof(getlvalue(row, 1));
            if (vcount == hrcount) continue;
            hrcount = vcount;
            gdImageDashedLine(im_out, int(x), imageH - 8, int(x), 10, c.white);
            if (vcount > 0) {
                char label[16];
                std::snprintf(label, sizeof label, "%dh", vcount);
                drawtext(im_out, gdFontMediumBold, int(x) + 5, imageH - 35, label, c.white);
            }
        }
    }

    // Percent grid: 100 % at y = 10 down to 10 % at y = 262.
    if (std::strcmp(hgrid, "on") == 0) percentgrid(im_out, GridStyle::across, c.white);

    writechart(out, im_out, to);
    gdImageDestroy(im_out);
}
