// Writing a chart image: the GIF goes to a temporary file in the directory of outpath and
// is renamed over outpath only when it has been written completely, so the web server
// serves either the old picture or the new one, never half of one.  Used by the load
// chart and the summary chart, which then put the matching line into the page.
#pragma once
#include <cstdio>

#include <gd.h>

// Writes im as a GIF to outpath through a temporary file beside it.  Returns false (and
// leaves no temporary file behind) when any step fails; outpath is then unchanged.
bool writegif(gdImagePtr im, const char *outpath);

// Writes im with writegif and puts the image line with outvirtpath into the page, or the
// line "<p>The chart image cannot be written !</p>" when the image could not be written.
void writechart(std::FILE *out, gdImagePtr im, const char *outpath, const char *outvirtpath);
