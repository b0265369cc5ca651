/*
 * Opens a regular file and puts a stdio stream over its descriptor through custom callbacks that
 * enforce a byte limit. The callbacks and the direct block read share one state object, which
 * holds the descriptor, the position and the flag for growth past the limit. Opening closes any
 * earlier stream first, and closing the stream closes the descriptor through its callback.
 */
#include "common/logopen.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Lives on the heap because the stream keeps its address; moving a LogFile therefore leaves the
// stream's cookie valid.
struct LogFile::Source {
    int fd = -1;
    std::int64_t pos = 0, bound = 0, size = 0;
    bool past = false;
};

namespace {

ssize_t readsource(void *cookie, char *buf, std::size_t size) {
    auto *s = static_cast<LogFile::Source *>(cookie);
    if (s->pos >= s->bound) {
        // At the bound: the stream ends here; a byte behind it means the file grew over it.
        char c;
        // pread leaves the file position alone, so the probe does not disturb later reads.
        ssize_t r;
        while ((r = ::pread(s->fd, &c, 1, off_t(s->pos))) < 0 && errno == EINTR) {
        }
        if (r > 0) s->past = true;
        return 0;
    }
    std::int64_t left = s->bound - s->pos;
    // With 10 bytes left before the bound, a request for 4096 is cut to 10.
    if (std::int64_t(size) > left) size = std::size_t(left);
    ssize_t r;
    while ((r = ::read(s->fd, buf, size)) < 0 && errno == EINTR) {
    }
    if (r < 0) return -1;
    s->pos += r;
    return r;
}

// Recording the new position keeps the bound correct after a seek.
int seeksource(void *cookie, off64_t *offset, int whence) {
    auto *s = static_cast<LogFile::Source *>(cookie);
    off_t to = ::lseek(s->fd, off_t(*offset), whence);
    if (to < 0) return -1;
    s->pos = to;
    *offset = to;
    return 0;
}

int closesource(void *cookie) {
    auto *s = static_cast<LogFile::Source *>(cookie);
    int r = s->fd >= 0 ? ::close(s->fd) : 0;
    // Marks the descriptor as gone, so fd() and read() cannot use a number the system may give out
    // again.
    s->fd = -1;
    return r;
}

} // namespace

LogFile::LogFile() = default;
LogFile::~LogFile() {
    close();
}
LogFile::LogFile(LogFile &&o) noexcept : f_(o.f_), src_(std::move(o.src_)), status_(o.status_) {
    o.f_ = nullptr;
    o.status_ = LogOpen::unusable;
}
LogFile &LogFile::operator=(LogFile &&o) noexcept {
    if (this != &o) {
        // Must come before src_ is replaced, since closing the stream still uses the old state.
        close();
        f_ = o.f_;
        src_ = std::move(o.src_);
        status_ = o.status_;
        o.f_ = nullptr;
        o.status_ = LogOpen::unusable;
    }
    return *this;
}

LogOpen LogFile::open(const char *path, std::int64_t bound) {
    close();
    status_ = LogOpen::unusable;
    int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return status_;
    struct stat st {};
    // Checking the open descriptor, not the path, ensures that the file examined is the one read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return status_;
    }
    if (std::int64_t(st.st_size) > bound) {
        ::close(fd);
        return status_ = LogOpen::toolarge;
    }
    auto src = std::make_unique<Source>();
    src->fd = fd;
    src->bound = bound;
    src->size = st.st_size;
    f_ = fopencookie(src.get(), "rb", {readsource, nullptr, seeksource, closesource});
    // Without a stream no callback will close the descriptor, so it is closed here.
    if (f_ == nullptr) {
        ::close(fd);
        return status_;
    }
    src_ = std::move(src);
    return status_ = LogOpen::good;
}

int LogFile::fd() const {
    return f_ != nullptr && src_ ? src_->fd : -1;
}

std::size_t LogFile::read(void *cookie, char *buf, std::size_t size) {
    auto *f = static_cast<LogFile *>(cookie);
    if (!f->src_ || f->src_->fd < 0) return 0;
    const ssize_t r = readsource(f->src_.get(), buf, size);
    // An error is folded into 0, so the caller sees it as the end.
    return r > 0 ? std::size_t(r) : 0;
}

std::int64_t LogFile::size() const {
    return src_ ? src_->size : 0;
}

bool LogFile::pastbound() const {
    return src_ && src_->past;
}

void LogFile::close() {
    if (f_ != nullptr) std::fclose(f_);
    f_ = nullptr;
    // src_ stays until the next open: pastbound() still answers after the close.
}
