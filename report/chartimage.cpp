#include "report/chartimage.h"

gdImagePtr createchart(std::int64_t width, int height, ChartColours &colours) {
    if (width > maxchartwidth) width = maxchartwidth;
    gdImagePtr im = gdImageCreate(int(width), height);
    if (im == nullptr) return nullptr;
    colours.blue = gdImageColorAllocate(im, 0, 0, 255);
    colours.white = gdImageColorAllocate(im, 255, 255, 255);
    colours.red = gdImageColorAllocate(im, 255, 0, 0);
    colours.yellow = gdImageColorAllocate(im, 255, 255, 0);
    return im;
}
