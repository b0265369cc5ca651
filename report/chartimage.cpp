#include "report/chartimage.h"

#include <cstdarg>

#include "report/histfile.h"

namespace {

// gd reports its own errors on the error stream by default; a CGI program must write
// nothing there (the failures that matter show up as results and get a line on the page).
void quietgd(int, const char *, va_list) {}

} // namespace

gdImagePtr createchart(std::int64_t width, int height, ChartColours &colours) {
    gdSetErrorMethod(quietgd);
    if (width > maxchartwidth) width = maxchartwidth;
    gdImagePtr im = gdImageCreate(int(width), height);
    if (im == nullptr) return nullptr;
    colours.blue = gdImageColorAllocate(im, 0, 0, 255);
    colours.white = gdImageColorAllocate(im, 255, 255, 255);
    colours.red = gdImageColorAllocate(im, 255, 0, 0);
    colours.yellow = gdImageColorAllocate(im, 255, 255, 0);
    return im;
}

gdImagePtr beginchart(std::FILE *out, std::int64_t width, int height, ChartColours &colours,
                      std::FILE *&hist) {
    hist = std::fopen(histname, "r");
    if (hist == nullptr) {
        std::fputs("<p>The history file cannot be read !</p>", out);
        return nullptr;
    }
    gdImagePtr im = createchart(width, height, colours);
    if (im == nullptr) {
        std::fclose(hist);
        hist = nullptr;
        std::fputs("<p>The chart image cannot be written !</p>", out);
        return nullptr;
    }
    int w = gdImageSX(im);
    gdImageLine(im, 10, 10, 10, height - 10, colours.white);
    gdImageLine(im, 10, height - 10, w - 10, height - 10, colours.white);
    return im;
}
