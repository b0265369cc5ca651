// Test helper: the GIF bytes the report made of an image, held against gd's own encoder.
// Both files are decoded by gd; they must give the same size, the same colour table and
// the same colour index at every pixel.  The chart tests and the charts' fuzz target
// watch every image the report encodes (watchgifs) with it.
#pragma once
#include <string>

#include <gd.h>

// "" when gif decodes to what gd's own GIF of im decodes to, else what differs first.
inline std::string gifdiffers(gdImagePtr im, const std::string &gif) {
    int gdsize = 0;
    void *gdgif = gdImageGifPtr(im, &gdsize);
    if (gdgif == nullptr) return "gd made no GIF of the image";
    gdImagePtr want = gdImageCreateFromGifPtr(gdsize, gdgif);
    gdFree(gdgif);
    gdImagePtr got = gdImageCreateFromGifPtr(int(gif.size()), const_cast<char *>(gif.data()));
    std::string why;
    if (want == nullptr) {
        why = "gd cannot read its own GIF";
    } else if (got == nullptr) {
        why = "gd cannot read the GIF";
    } else if (gdImageSX(got) != gdImageSX(want) || gdImageSY(got) != gdImageSY(want)) {
        why = "size " + std::to_string(gdImageSX(got)) + "x" + std::to_string(gdImageSY(got)) +
              " instead of " + std::to_string(gdImageSX(want)) + "x" +
              std::to_string(gdImageSY(want));
    } else if (gdImageColorsTotal(got) != gdImageColorsTotal(want) ||
               gdImageGetTransparent(got) != gdImageGetTransparent(want)) {
        why = std::to_string(gdImageColorsTotal(got)) + " colours instead of " +
              std::to_string(gdImageColorsTotal(want));
    } else {
        for (int i = 0; i < gdImageColorsTotal(want) && why.empty(); ++i)
            if (gdImageRed(got, i) != gdImageRed(want, i) ||
                gdImageGreen(got, i) != gdImageGreen(want, i) ||
                gdImageBlue(got, i) != gdImageBlue(want, i))
                why = "colour " + std::to_string(i);
        for (int y = 0; y < gdImageSY(want) && why.empty(); ++y)
            for (int x = 0; x < gdImageSX(want) && why.empty(); ++x)
                if (gdImageGetPixel(got, x, y) != gdImageGetPixel(want, x, y))
                    why = "pixel " + std::to_string(x) + "," + std::to_string(y);
    }
    if (want != nullptr) gdImageDestroy(want);
    if (got != nullptr) gdImageDestroy(got);
    return why;
}
