// Writing a chart image: the GIF goes to a copy of its own beside outpath (SideFile) and
// is renamed over outpath only when it has been written completely, so the web server
// serves either the old picture or the new one, never half of one.  Used by the load
// chart and the summary chart, which then put the matching line into the page: the image
// line names outvirtpath, or (imagemode=inline) holds the picture itself as a data: URI,
// so that the page and its chart are one response and no other request's chart can take
// its place.
//
// The bytes come from gifencode (gifcode.h) for the charts' images, from gd's gdImageGif
// for any other.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

#include <gd.h>

// Writes im as a GIF to outpath through a temporary file beside it.  Returns false (and
// leaves no temporary file behind) when any step fails; outpath is then unchanged.
bool writegif(gdImagePtr im, const char *outpath);

// Where a chart goes: the file at outpath and the page's image line.
struct ChartOut {
    const char *outpath;     // the GIF file, always written
    const char *outvirtpath; // the address the image line names (file mode)
    bool inlineimage;        // the image line holds the GIF itself
};

// Writes im with writegif and puts the image line into the page.  File mode: the line
// names outvirtpath, or is "<p>The chart image cannot be written !</p>" when the file
// could not be written.  Inline mode: "<center><img src="data:image/gif;base64,..."
// border=0></center>" with the same bytes as the file, whether or not the file could be
// written; the clear line only when gd cannot make the GIF.
void writechart(std::FILE *out, gdImagePtr im, const ChartOut &to);

// For the tests: w, when set, gets every image that writegif and writechart encode and
// the GIF bytes made of it, before they are written.
using GifWatch = void (*)(gdImagePtr im, const std::string &gif);
void watchgifs(GifWatch w);

// Writes the base64 text of data (RFC 4648, with "=" padding, no line breaks) to out.
void putbase64(std::FILE *out, const unsigned char *data, std::size_t size);
