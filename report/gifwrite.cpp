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

} // namespace

bool writegif(gdImagePtr im, const char *outpath) {
    if (im == nullptr || outpath == nullptr || *outpath == '\0') return false;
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
    gdImageGif(im, f);
    bool ok = std::ferror(f) == 0;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = std::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

void writechart(std::FILE *out, gdImagePtr im, const char *outpath, const char *outvirtpath) {
    if (writegif(im, outpath)) {
        // outvirtpath is a settings text; like every text the page shows it is escaped.
        std::fputs("<center><img src=\"", out);
        putescaped(out, outvirtpath);
        std::fputs("\" border=0></center>", out);
    } else {
        std::fputs("<p>The chart image cannot be written !</p>", out);
    }
}
