// The picture both charts draw on: a gd palette image chartheight pixels high whose colour
// table holds blue (the background, index 0), white, red and yellow, allocated in that
// order, with the two axes, the text and the percent grid that both charts draw the same
// way.  Used by the load chart and the summary chart; the caller frees the image with
// gdImageDestroy.
#pragma once
#include <cstdint>
#include <cstdio>

#include <gd.h>

// Height of both charts in pixels.
inline constexpr int chartheight = 300;
// The percent grid: 100 % at y = gridtop, one line each gridstep pixels down to 10 %.
inline constexpr int gridtop = 10;
inline constexpr int gridstep = (chartheight - 20) / 10;

// A GIF stores its width and height in 16 bits; no chart is made wider than this.
inline constexpr std::int64_t maxchartwidth = 65535;

struct ChartColours {
    int blue, white, red, yellow;
};

// Creates the image (width x chartheight) with the four colours; width is capped at
// maxchartwidth.  Returns nullptr when gd cannot create it.
gdImagePtr createchart(std::int64_t width, ChartColours &colours);

// The start both charts share: creates the image of the given width and draws the two
// axes in white.  When there is no history file (hist is nullptr) or gd cannot create
// the image, the page gets a clear line and the result is nullptr.
gdImagePtr beginchart(std::FILE *out, std::int64_t width, ChartColours &colours, std::FILE *hist);

// Draws text with its top left corner at x, y.
void drawtext(gdImagePtr im, gdFontPtr font, int x, int y, const char *text, int colour);

// How the percent grid marks its ten heights: a dashed line across the chart (the load
// chart) or a short tick at the vertical axis (the summary chart).
enum class GridStyle { across, ticks };

// Draws the percent grid, each height labelled "100%" ... "10%" at x = 15.
void percentgrid(gdImagePtr im, GridStyle style, int colour);
