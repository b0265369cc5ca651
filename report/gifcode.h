// The GIF encoder of the charts.  gd draws the chart; this writes the file that gd's
// gdImageGif writes of a palette image (the same header and colour table of 2^bits
// entries, one image, the LZW codes of the same greedy parse in sub-blocks of 254 bytes),
// reading the pixel rows directly instead of a call per pixel and taking a run of one
// colour in one step as far as the code table holds strings of that colour.  Used by the
// GIF writer (gifwrite.h), which leaves every other image to gd.
#pragma once
#include <string>

#include <gd.h>

// The GIF of im into out, when im is a palette image with at most 16 colours, every pixel
// one of them, no transparent colour and no interlace (the charts); false, out unchanged,
// for any other image.
bool gifencode(gdImagePtr im, std::string &out);
