#include "report/gifwrite.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "report/htmlescape.h"

namespace {

// "dir/.name.XXXXXX" for outpath "dir/name": hidden, in the same directory (so the
// rename stays within one file system), and unique once mkstemp has filled it in.
std::string temptemplate(const char *outpath) {
    std::string path(outpath);
    std::string::size_type slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + ".XXXXXX";
}

// Writes the GIF bytes through a temporary file beside outpath.
bool writegifbytes(const void *gif, std::size_t size, const char *outpath) {
    if (outpath == nullptr || *outpath == '\0') return false;
    // A link at outpath is written through, as opening it would: the picture replaces
    // the file the link names, and the link stays.
    std::string target(outpath);
    if (char *real = realpath(outpath, nullptr)) {
        target = real;
        std::free(real);
    }
    std::string tmp = temptemplate(target.c_str());
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    // mkstemp creates the file for its owner only; the web server must be able to read
    // the picture, so give it the mode a plain fopen would have given.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE *f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        unlink(tmp.c_str());
        return false;
    }
    bool ok = std::fwrite(gif, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

// The GIF bytes of an image as gd makes them, freed at the end of their scope.
struct GifBytes {
    void *data = nullptr;
    int size = 0;
    explicit GifBytes(gdImagePtr im) {
        if (im != nullptr) data = gdImageGifPtr(im, &size);
    }
    ~GifBytes() {
        if (data != nullptr) gdFree(data);
    }
    GifBytes(const GifBytes &) = delete;
    GifBytes &operator=(const GifBytes &) = delete;
    bool made() const { return data != nullptr && size > 0; }
    // Writes them to outpath with writegifbytes; false when gd made none.
    bool write(const char *outpath) const {
        return made() && writegifbytes(data, std::size_t(size), outpath);
    }
};

} // namespace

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
        putbase64(out, static_cast<const unsigned char *>(gif.data), std::size_t(gif.size));
        std::fputs("\" border=0></center>", out);
    } else {
        // outvirtpath is a settings text; like every text the page shows it is escaped.
        std::fputs("<center><img src=\"", out);
        putescaped(out, to.outvirtpath);
        std::fputs("\" border=0></center>", out);
    }
}
