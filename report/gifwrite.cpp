#include "report/gifwrite.h"

#include <string>

#include "report/gifcode.h"
#include "report/htmlescape.h"
#include "report/sidefile.h"

namespace {

// Writes the GIF bytes through a copy beside outpath, renamed over it when complete.
bool writegifbytes(const void *gif, std::size_t size, const char *outpath) {
    SideFile f;
    if (!f.create(outpath)) return false;
    return std::fwrite(gif, 1, size, f.file()) == size && f.publish();
}

GifWatch watcher = nullptr;

// The GIF bytes of an image: gifencode's for the charts, gd's own for any other image.
struct GifBytes {
    std::string bytes;
    explicit GifBytes(gdImagePtr im) {
        if (im == nullptr) return;
        if (!gifencode(im, bytes)) {
            int size = 0;
            if (void *data = gdImageGifPtr(im, &size)) {
                if (size > 0) bytes.assign(static_cast<const char *>(data), std::size_t(size));
                gdFree(data);
            }
        }
        if (watcher != nullptr && made()) watcher(im, bytes);
    }
    bool made() const { return !bytes.empty(); }
    const unsigned char *data() const {
        return reinterpret_cast<const unsigned char *>(bytes.data());
    }
    // Writes them to outpath with writegifbytes; false when none were made.
    bool write(const char *outpath) const {
        return made() && writegifbytes(bytes.data(), bytes.size(), outpath);
    }
};

} // namespace

void watchgifs(GifWatch w) {
    watcher = w;
}

bool writegif(gdImagePtr im, const char *outpath) {
    return GifBytes(im).write(outpath);
}

void putbase64(std::FILE *out, const unsigned char *data, std::size_t size) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    char quad[4];
    for (std::size_t i = 0; i < size; i += 3) {
        unsigned v = unsigned(data[i]) << 16;
        if (i + 1 < size) v |= unsigned(data[i + 1]) << 8;
        if (i + 2 < size) v |= unsigned(data[i + 2]);
        quad[0] = digits[(v >> 18) & 63];
        quad[1] = digits[(v >> 12) & 63];
        quad[2] = i + 1 < size ? digits[(v >> 6) & 63] : '=';
        quad[3] = i + 2 < size ? digits[v & 63] : '=';
        std::fwrite(quad, 1, 4, out);
    }
}

void writechart(std::FILE *out, gdImagePtr im, const ChartOut &to) {
    const GifBytes gif(im);
    const bool written = gif.write(to.outpath);
    if (to.inlineimage ? !gif.made() : !written) {
        std::fputs("<p>The chart image cannot be written !</p>", out);
    } else if (to.inlineimage) {
        std::fputs("<center><img src=\"data:image/gif;base64,", out);
        putbase64(out, gif.data(), gif.bytes.size());
        std::fputs("\" border=0></center>", out);
    } else {
        // outvirtpath is a settings text; like every text the page shows it is escaped.
        std::fputs("<center><img src=\"", out);
        putescaped(out, to.outvirtpath);
        std::fputs("\" border=0></center>", out);
    }
}
