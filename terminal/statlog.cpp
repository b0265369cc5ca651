#include "terminal/statlog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/pollrecord.h"
#include "common/writeall.h"
#include "terminal/clock.h"
#include "terminal/console.h"

namespace {

// True when the file's last byte is not a line end (an empty file ends no line).
bool endsinsideline(int fd) {
    struct stat st {};
    char last = '\n';
    if (fstat(fd, &st) == 0 && st.st_size > 0 && pread(fd, &last, 1, st.st_size - 1) != 1)
        last = '\n';
    return last != '\n';
}

// What closes a torn line of a kept log: the line end, then the cut line, which tells the
// readers that the record it tore is cut short (common/pollrecord.h).
std::string closingtorn() {
    return std::string(reclineend) + reccutline + reclineend;
}

} // namespace

// Logging stops: the console is told once, until it resumes.
void StatLog::stop(const char *fmt, const char *what) {
    int e = errno;
    if (!stopped_) con_.conprintf(fmt, what, std::strerror(e));
    stopped_ = true;
    used_ = 0;
}

void StatLog::resume() {
    if (!stopped_) return;
    stopped_ = false;
    con_.conprintf("\nThe statistics log \"%s\" is written again.\n", name_.c_str());
}

bool StatLog::openquiet() {
    int fd = ::open(name_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    fd_ = fd;
    used_ = 0;
    // A kept log that ends inside a line (the device's prompt, a record cut short) gets a
    // line end and the cut line before the first new byte; nothing of it is cut away.
    needlineend_ = endsinsideline(fd);
    return true;
}

bool StatLog::logopen(const char *name) {
    logclose();
    stopped_ = false;
    name_ = name;
    if (name[0] == '\0') {
        // No name set, or logpath and logname together longer than 79 characters.
        con_.conprintf("\nThe statistics log has no usable name. Nothing is logged.\n");
        stopped_ = true;
        return false;
    }
    if (!openquiet()) {
        stop("\nCannot open the statistics log \"%s\": %s. Nothing is logged until it can "
             "be.\n",
             name);
        return false;
    }
    return true;
}

void StatLog::flush() {
    if (fd_ < 0 || used_ == 0) return;
    std::size_t n = used_;
    used_ = 0;
    if (!writeall(fd_, buf_, n))
        stop("\nThe statistics log \"%s\" cannot be written: %s. Records are lost until it "
             "can.\n",
             name_.c_str());
}

void StatLog::logclose() {
    name_.clear();
    if (fd_ < 0) return;
    flush();
    ::fsync(fd_);
    ::close(fd_);
    fd_ = -1;
    used_ = 0;
}

void StatLog::put(const char *bytes, std::size_t n) {
    if (fd_ < 0 || stopped_) return;
    if (needlineend_) {
        needlineend_ = false;
        const std::string close = closingtorn();
        put(close.data(), close.size());
    }
    while (n > 0 && !stopped_) {
        if (used_ == sizeof buf_) flush();
        std::size_t k = std::min(n, sizeof buf_ - used_);
        std::memcpy(buf_ + used_, bytes, k);
        used_ += k;
        bytes += k;
        n -= k;
    }
    lastput_ = nowms();
}

void StatLog::logputc(int c) {
    if (c == '\n') {
        put(reclineend, sizeof reclineend - 1);
    } else {
        char b = char(c);
        put(&b, 1);
    }
}

void StatLog::logmarker(std::int64_t t) {
    char line[recmarkercap];
    std::size_t n = 0;
    if (stopped_) {
        // Try again: the log opened if need be, the marker written at once.
        if (name_.empty()) return;
        if (fd_ < 0 && !openquiet()) return;
        used_ = 0;
        // What a failed write cut short is closed before the marker, with the cut line.
        std::string out;
        if (needlineend_ || endsinsideline(fd_)) out = closingtorn();
        needlineend_ = false;
        n = formatmarker(line, std::uint32_t(t));
        out.append(line, n);
        if (!writeall(fd_, out.data(), out.size())) return;
        resume();
        lastput_ = nowms();
        return;
    }
    if (fd_ < 0) return;
    flush();
    n = formatmarker(line, std::uint32_t(t));
    put(line, n);
}

void StatLog::idleflush(std::int64_t nowms) {
    if (used_ > 0 && nowms - lastput_ >= quietms) flush();
}
