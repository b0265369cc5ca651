#include "report/sidefile.h"

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

SideFile::~SideFile() {
    if (f_ != nullptr) std::fclose(f_);
    if (!tmp_.empty() && !published_) unlink(tmp_.c_str());
}

bool SideFile::create(const char *path) {
    if (f_ != nullptr || path == nullptr || *path == '\0') return false;
    target_ = path;
    if (char *real = realpath(path, nullptr)) {
        target_ = real;
        std::free(real);
    }
    std::string::size_type slash = target_.rfind('/');
    std::string dir = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target_ : target_.substr(slash + 1);
    std::string tmp = dir + "." + base + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    tmp_ = tmp;
    // mkstemp creates the file for its owner only; the web server must be able to read
    // the fixed name, so give it the mode a plain fopen would have given.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    f_ = fdopen(fd, "w+b");
    if (f_ == nullptr) close(fd);
    return f_ != nullptr;
}

bool SideFile::publish() {
    if (f_ == nullptr || published_) return published_;
    if (std::fflush(f_) != 0 || std::ferror(f_)) return false;
    published_ = std::rename(tmp_.c_str(), target_.c_str()) == 0;
    return published_;
}
