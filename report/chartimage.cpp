/*
 * Builds the common base of a chart in gd. beginchart calls createchart for the palette image and
 * its colour indexes, then draws the axes; percentgrid labels its heights through drawtext. The
 * drawing functions need a live image and an index from its ChartColours.
 */
#include "report/chartimage.h"

#include <cstdarg>
#include <cstdio>

#include <gdfontmb.h>

namespace {

// gd reports its own errors on the error stream by default; a CGI program must write
// nothing there (the failures that matter show up as results and get a line on the page).
void quietgd(int, const char *, va_list) {}

} // namespace

gdImagePtr createchart(std::int64_t width, ChartColours &colours) {
    gdSetErrorMethod(quietgd);
    // Capped while still 64 bits wide, so the conversion to int below cannot cut off high bits.
    if (width > maxchartwidth) width = maxchartwidth;
    gdImagePtr im = gdImageCreate(int(width), chartheight);
    if (im == nullptr) return nullptr;
    // gd makes the first colour allocated the background of a palette image, so blue must stay
    // first.
    colours.blue = gdImageColorAllocate(im, 0, 0, 255);
    colours.white = gdImageColorAllocate(im, 255, 255, 255);
    colours.red = gdImageColorAllocate(im, 255, 0, 0);
    colours.yellow = gdImageColorAllocate(im, 255, 255, 0);
    return im;
}

gdImagePtr beginchart(std::FILE *out, std::int64_t width, ChartColours &colours, std::FILE *hist) {
    // Tested before the image exists, so this return has nothing to free.
    if (hist == nullptr) {
        std::fputs("<p>The history file cannot be read !</p>", out);
        return nullptr;
    }
    gdImagePtr im = createchart(width, colours);
    if (im == nullptr) {
        std::fputs("<p>The chart image cannot be written !</p>", out);
        return nullptr;
    }
    // Read back from the image, as createchart may have capped the width.
    int w = gdImageSX(im);
    gdImageLine(im, 10, 10, 10, chartheight - 10, colours.white);
    gdImageLine(im, 10, chartheight - 10, w - 10, chartheight - 10, colours.white);
    return im;
}

void drawtext(gdImagePtr im, gdFontPtr font, int x, int y, const char *text, int colour) {
    gdImageString(im, font, x, y, reinterpret_cast<unsigned char *>(const_cast<char *>(text)),
                  colour);
}

void percentgrid(gdImagePtr im, GridStyle style, int colour) {
    for (int k = 0; k < 10; ++k) {
        // k = 0 gives y = 10 and 100%; k = 9 gives 10 + 28 * 9 = 262 and 10%.
        int y = gridtop + gridstep * k;
        if (style == GridStyle::across) {
            gdImageDashedLine(im, 8, y, gdImageSX(im) - 10, y, colour);
        } else {
            gdImageLine(im, 8, y, 12, y, colour);
        }
        char label[16];
        std::snprintf(label, sizeof label, "%d%%", 100 - 10 * k);
        drawtext(im, gdFontMediumBold, 15, y, label, colour);
    }
}
