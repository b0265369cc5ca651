#include "report/sumchart.h"

#include <cstring>

#include <gd.h>
#include <gdfontmb.h>
#include <gdfontt.h>

#include "common/plovlib.h"
#include "report/chartimage.h"
#include "report/counter.h"
#include "report/gifwrite.h"
#include "report/histfile.h"

namespace {

constexpr int imageH = 300;
// One hundredth of what 64000 bit/s carry in a day: bytes a day per percent.
constexpr std::uint64_t daypercent = 6912000;

void drawtext(gdImagePtr im, gdFontPtr font, int x, int y, const char *text, int colour) {
    gdImageString(im, font, x, y, reinterpret_cast<unsigned char *>(const_cast<char *>(text)),
                  colour);
}

// Bar height for a percentage: 278 pixels are 100 %; never less than 1.
int barheight(std::uint32_t percent) {
    std::uint64_t h = std::uint64_t(percent) * 278 / 100;
    if (h == 0) h = 1;
    return h > 100000 ? 100000 : int(h);
}

} // namespace

void sumchart(std::FILE *out, const char *hgrid, std::uint32_t totalcount, std::int32_t bandwidth,
              const char *outpath, const char *outvirtpath) {
    if (totalcount < 2) return;
    std::int64_t imageW = 30 * std::int64_t(totalcount) + 30;
    if (imageW < 400) imageW = 400;
    ChartColours c{};
    std::FILE *hist = nullptr;
    gdImagePtr im_out = beginchart(out, imageW, imageH, c, hist);
    if (im_out == nullptr) return;
    imageW = gdImageSX(im_out);

    // The bytes of each day, by the counter rule: a counter that fell between two daily
    // rows either wrapped or restarted with the device, and the channel's capacity over
    // the time between the rows tells which.
    char row[1024];
    std::uint32_t starttime = 0, rows = 0;
    std::uint32_t rxprev = 0, txprev = 0, tprev = 0;
    std::uint64_t rxsum = 0, txsum = 0;
    while (rows < totalcount && std::fgets(row, sizeof row, hist) != nullptr) {
        std::uint32_t t = getlvalue(row, 1);
        std::uint32_t rx = getlvalue(row, 2);
        std::uint32_t tx = getlvalue(row, 3);
        if (rows == 0) {
            starttime = t;
        } else {
            rxsum += counterdelta(rxprev, rx, tprev, t, bandwidth);
            txsum += counterdelta(txprev, tx, tprev, t, bandwidth);
        }
        rxprev = rx;
        txprev = tx;
        tprev = t;
        ++rows;
    }
    std::fclose(hist);

    std::uint32_t ulrxbytestotal = 0, ultxbytestotal = 0;
    if (rows >= 2) {
        ulrxbytestotal = std::uint32_t(rxsum / (rows - 1) / daypercent);
        ultxbytestotal = std::uint32_t(txsum / (rows - 1) / daypercent);
    }

    char text[128];
    char start[32];
    copytext(start, clockstring(starttime));
    std::snprintf(text, sizeof text, "Morvesa VARL-IP Summary Statistics for %u days since %s",
                  totalcount, start);
    drawtext(im_out, gdFontTiny, 10, 0, text, c.white);

    std::snprintf(text, sizeof text, "Rx bytes: %u%%", ulrxbytestotal);
    drawtext(im_out, gdFontMediumBold, 260, 20, text, c.white);
    std::snprintf(text, sizeof text, "Tx bytes: %u%%", ultxbytestotal);
    drawtext(im_out, gdFontMediumBold, 260, 35, text, c.white);
    gdImageFilledRectangle(im_out, 245, 23, 253, 31, c.red);
    gdImageFilledRectangle(im_out, 245, 38, 253, 46, c.yellow);

    // No upper cap: a bar above 100 % runs off the top edge.
    gdImageFilledRectangle(im_out, 60, 288 - barheight(ulrxbytestotal), 120, 288, c.red);
    gdImageFilledRectangle(im_out, 140, 288 - barheight(ultxbytestotal), 200, 288, c.yellow);

    if (std::strcmp(hgrid, "on") == 0) {
        for (int k = 0; k < 10; ++k) {
            int y = 10 + 28 * k;
            gdImageLine(im_out, 8, y, 12, y, c.white);
            std::snprintf(text, sizeof text, "%d%%", 100 - 10 * k);
            drawtext(im_out, gdFontMediumBold, 15, y, text, c.white);
        }
    }

    writechart(out, im_out, outpath, outvirtpath);
    gdImageDestroy(im_out);
}
