#include "report/sumchart.h"

#include <cstring>

#include <gd.h>
#include <gdfontmb.h>
#include <gdfontt.h>

#include "common/counter.h"
#include "common/plovlib.h"
#include "report/chartimage.h"
#include "report/gifwrite.h"

namespace {

// Where the summary chart puts things, in pixels.  The two bars stand on barbase, the
// receive bar left of the transmit bar; the legend's colour keys and texts stand at the
// top right, the transmit line legendstep below the receive line.
constexpr struct {
    int barbase = 288; // the line the bars stand on
    int fullbar = 278; // height of a bar at 100 %
    int rxbarleft = 60, rxbarright = 120;
    int txbarleft = 140, txbarright = 200;
    int keyleft = 245, keyright = 253; // the colour key squares
    int keytop = 3, keybottom = 11;    // a key square, below its legend line's top
    int legendx = 260;                 // the legend texts
    int legendy = 20, legendstep = 15; // the receive line's top; to the transmit line
    int titlex = 10, titley = 0;
    int rowwidth = 30, minwidth = 400; // image width: rowwidth a row and as much again
} sumgeom;

// Bar height for a percentage: sumgeom.fullbar pixels are 100 %; never less than 1.
int barheight(std::uint32_t percent) {
    std::uint64_t h = std::uint64_t(percent) * sumgeom.fullbar / 100;
    if (h == 0) h = 1;
    return h > 100000 ? 100000 : int(h);
}

} // namespace

std::uint64_t daypercent(std::int32_t bandwidth) {
    if (bandwidth < 8) return 0;
    return std::uint64_t(bandwidth / 8) * 86400 / 100;
}

void sumchart(std::FILE *out, std::FILE *hist, const char *hgrid, std::uint32_t totalcount,
              std::int32_t bandwidth, const ChartOut &to) {
    if (totalcount < 2) return;
    std::int64_t imageW = sumgeom.rowwidth * (std::int64_t(totalcount) + 1);
    if (imageW < sumgeom.minwidth) imageW = sumgeom.minwidth;
    ChartColours c{};
    gdImagePtr im_out = beginchart(out, imageW, c, hist);
    if (im_out == nullptr) return;
    imageW = gdImageSX(im_out);

    // The bytes of each day, by the counter rule: a counter that fell between two daily
    // rows either wrapped or restarted with the device, and the channel's capacity over
    // the time between the rows tells which.
    char row[1024];
    std::uint32_t starttime = 0, rows = 0;
    std::uint32_t rxprev = 0, txprev = 0, tprev = 0;
    std::uint64_t rxsum = 0, txsum = 0, days = 0;
    while (rows < totalcount && std::fgets(row, sizeof row, hist) != nullptr) {
        std::uint32_t t = getlvalue(row, 1);
        std::uint32_t rx = getlvalue(row, 2);
        std::uint32_t tx = getlvalue(row, 3);
        if (rows == 0) {
            starttime = t;
        } else {
            rxsum += counterdelta(rxprev, rx, tprev, t, bandwidth);
            txsum += counterdelta(txprev, tx, tprev, t, bandwidth);
            days += intervaldays(std::int64_t(t) - std::int64_t(tprev));
        }
        rxprev = rx;
        txprev = tx;
        tprev = t;
        ++rows;
    }

    // The average share of the channel a day, in percent.  Too small a bandwidth to
    // carry a byte a second gives no divisor: no bars, 0 %.
    const std::uint64_t divisor = daypercent(bandwidth);
    std::uint32_t ulrxbytestotal = 0, ultxbytestotal = 0;
    if (days > 0 && divisor > 0) {
        auto percent = [&](std::uint64_t sum) {
            std::uint64_t p = sum / days / divisor;
            return p > 0xffffffffu ? 0xffffffffu : std::uint32_t(p);
        };
        ulrxbytestotal = percent(rxsum);
        ultxbytestotal = percent(txsum);
    }

    char text[128];
    char start[32];
    copytext(start, clockstring(starttime));
    std::snprintf(text, sizeof text, "Morvesa VARL-IP Summary Statistics for %u days since %s",
                  totalcount, start);
    drawtext(im_out, gdFontTiny, sumgeom.titlex, sumgeom.titley, text, c.white);

    const auto &g = sumgeom;
    const int rxy = g.legendy, txy = g.legendy + g.legendstep;
    std::snprintf(text, sizeof text, "Rx bytes: %u%%", ulrxbytestotal);
    drawtext(im_out, gdFontMediumBold, g.legendx, rxy, text, c.white);
    std::snprintf(text, sizeof text, "Tx bytes: %u%%", ultxbytestotal);
    drawtext(im_out, gdFontMediumBold, g.legendx, txy, text, c.white);
    gdImageFilledRectangle(im_out, g.keyleft, rxy + g.keytop, g.keyright, rxy + g.keybottom, c.red);
    gdImageFilledRectangle(im_out, g.keyleft, txy + g.keytop, g.keyright, txy + g.keybottom,
                           c.yellow);

    // No upper cap: a bar above 100 % runs off the top edge.
    if (divisor > 0) {
        gdImageFilledRectangle(im_out, g.rxbarleft, g.barbase - barheight(ulrxbytestotal),
                               g.rxbarright, g.barbase, c.red);
        gdImageFilledRectangle(im_out, g.txbarleft, g.barbase - barheight(ultxbytestotal),
                               g.txbarright, g.barbase, c.yellow);
    }

    if (std::strcmp(hgrid, "on") == 0) percentgrid(im_out, GridStyle::ticks, c.white);

    writechart(out, im_out, to);
    gdImageDestroy(im_out);
}
