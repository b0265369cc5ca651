// The charts' GIF encoder against gd's own on images made to reach its corners: runs
// longer than the code table holds, tables that fill and are cleared, one pixel, widths
// of one and of the widest chart, colour tables of 1 to 16 entries; and the images it
// leaves to gd.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include <gd.h>

#include "report/gifcode.h"
#include "testutil/gifsame.h"

namespace {

struct Picture {
    const char *what;
    int w, h, colours;
    std::function<int(int x, int y)> pixel; // a colour index below colours
};

// A fixed sequence of pseudo-random numbers, the same on every run.
std::uint32_t noise(int x, int y) {
    std::uint32_t v = std::uint32_t(x) * 2654435761u ^ std::uint32_t(y) * 40503u;
    v ^= v >> 13;
    v *= 0x5bd1e995u;
    return v ^ (v >> 15);
}

TEST(GifCode, DecodesToGdsColourTableAndPixels) {
    const Picture pictures[] = {
        {"one pixel", 1, 1, 4, [](int, int) { return 2; }},
        {"one colour, no other in the table", 37, 5, 1, [](int, int) { return 0; }},
        {"two colours (the narrowest codes)", 300, 40, 2,
         [](int x, int y) { return (x / 7 + y) % 2; }},
        {"a single column", 1, 3000, 4, [](int, int y) { return y % 3; }},
        {"runs far longer than the table holds", 65535, 3, 4,
         [](int x, int y) { return x == 40000 && y == 1 ? 3 : 0; }},
        {"a run that ends each row at another place", 10980, 30, 4,
         [](int x, int y) { return x < 10980 - 37 * y ? 0 : 1 + y % 3; }},
        {"noise: the table fills and is cleared again and again", 700, 300, 4,
         [](int x, int y) { return int(noise(x, y) % 4); }},
        {"noise of 16 colours", 500, 200, 16, [](int x, int y) { return int(noise(x, y) % 16); }},
        {"five colours (a table of eight)", 333, 111, 5,
         [](int x, int y) { return int(noise(x, y) % 5); }},
        {"runs of noise length", 2000, 100, 3,
         [](int x, int y) { return int(noise(x / (1 + int(noise(y, 0) % 300)), y) % 3); }},
        {"columns like the load chart", 21430, 300, 4,
         [](int x, int y) { return y > 280 - int(noise(x, 7) % 270) ? 2
                                   : x % 97 == 0                    ? 1
                                                                    : 0; }},
    };
    for (const Picture &p : pictures) {
        gdImagePtr im = gdImageCreate(p.w, p.h);
        ASSERT_NE(im, nullptr) << p.what;
        for (int i = 0; i < p.colours; ++i)
            gdImageColorAllocate(im, (i * 73) % 256, (i * 151) % 256, 255 - i * 15);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                gdImageSetPixel(im, x, y, p.pixel(x, y));
        std::string gif;
        ASSERT_TRUE(gifencode(im, gif)) << p.what;
        EXPECT_EQ(gifdiffers(im, gif), "") << p.what;
        gdImageDestroy(im);
    }
}

// What the charts never are goes to gd's encoder: the encoder leaves it alone.
TEST(GifCode, LeavesOtherImagesToGd) {
    struct Case {
        const char *what;
        std::function<gdImagePtr()> make;
    } cases[] = {
        {"true colour", [] { return gdImageCreateTrueColor(10, 10); }},
        {"a transparent colour",
         [] {
             gdImagePtr im = gdImageCreate(10, 10);
             gdImageColorAllocate(im, 0, 0, 0);
             gdImageColorTransparent(im, 0);
             return im;
         }},
        {"interlaced",
         [] {
             gdImagePtr im = gdImageCreate(10, 10);
             gdImageColorAllocate(im, 0, 0, 0);
             gdImageInterlace(im, 1);
             return im;
         }},
        {"seventeen colours",
         [] {
             gdImagePtr im = gdImageCreate(10, 10);
             for (int i = 0; i < 17; ++i)
                 gdImageColorAllocate(im, i, i, i);
             return im;
         }},
        {"a pixel outside the colour table",
         [] {
             gdImagePtr im = gdImageCreate(10, 10);
             gdImageColorAllocate(im, 0, 0, 0);
             gdImageColorAllocate(im, 255, 0, 0);
             im->pixels[9][9] = 7;
             return im;
         }},
    };
    for (const Case &c : cases) {
        gdImagePtr im = c.make();
        ASSERT_NE(im, nullptr) << c.what;
        std::string gif = "untouched";
        EXPECT_FALSE(gifencode(im, gif)) << c.what;
        EXPECT_EQ(gif, "untouched") << c.what;
        gdImageDestroy(im);
    }
}

} // namespace
