// The picture both charts draw on: a gd palette image whose colour table holds blue
// (the background, index 0), white, red and yellow, allocated in that order.  Used by
// the load chart and the summary chart; the caller frees the image with gdImageDestroy.
#pragma once
#include <cstdint>
#include <cstdio>

#include <gd.h>

// A GIF stores its width and height in 16 bits; no chart is made wider than this.
inline constexpr std::int64_t maxchartwidth = 65535;

struct ChartColours {
    int blue, white, red, yellow;
};

// Creates the image with the four colours; width is capped at maxchartwidth.  Returns
// nullptr when gd cannot create it.
gdImagePtr createchart(std::int64_t width, int height, ChartColours &colours);

// The start both charts share: opens the history file into hist, creates the image of
// the given size and draws the two axes in white.  When either fails, the page gets a
// clear line, nothing stays open, and the result is nullptr.
gdImagePtr beginchart(std::FILE *out, std::int64_t width, int height, ChartColours &colours,
                      std::FILE *&hist);
