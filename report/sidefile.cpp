#include "report/sidefile.h"

#include <cstdlib>

#include <fcntl.h>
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
    // Swapping the copy with the file under the fixed name and removing the old one is
    // what a rename over it does, but ext4 takes a rename over a file for an update that
    // has to survive a crash and writes the new file out to disk first (auto_da_alloc):
    // a millisecond of the request for a file nobody needs after a crash.  Exchanging two
    // names carries no such flush.  Only a regular file is exchanged; a fixed name not
    // there yet, anything else under it, or a file system that cannot exchange takes the
    // plain rename, which refuses what it must.
    struct stat st {};
    if (lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
        // The copy's name holds what stood under the fixed name.  Should that no longer
        // be a file (it was replaced in between), the two go back as they were.
        if (unlink(tmp_.c_str()) == 0) return published_ = true;
        renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE);
        return false;
    }
    published_ = std::rename(tmp_.c_str(), target_.c_str()) == 0;
    return published_;
}
