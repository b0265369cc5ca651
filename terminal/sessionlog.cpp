/*
 * Collects shown characters in line_ and appends them to the file a line at a time. put edits the
 * line and calls writeline at LF or at the cap; close writes what is left. A negative fd_ means
 * that no log is open.
 */
#include "terminal/sessionlog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

bool SessionLog::open(const std::string &name) {
    close();
    name_ = name;
    error_.clear();
    int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = std::strerror(errno);
        return false;
    }
    fd_ = fd;
    line_.clear();
    keep_ = 0;
    started_ = false;
    return true;
}

void SessionLog::close() {
    if (fd_ < 0) return;
    if (!line_.empty()) writeline(false);
    // Tested again because a failed writeline has already closed the descriptor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool SessionLog::writeline(bool lineend) {
    if (lineend) line_ += '\n';
    const char *p = line_.data();
    std::size_t left = line_.size();
    while (left > 0) {
        ssize_t w = ::write(fd_, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // The error text is taken before the close, which may change errno.
            error_ = w < 0 ? std::strerror(errno) : "nothing written";
            ::close(fd_);
            fd_ = -1;
            line_.clear();
            return false;
        }
        p += w;
        left -= std::size_t(w);
    }
    line_.clear();
    // After a write at the cap, Backspace cannot reach what is in the file; started_ stays true,
    // as the line goes on.
    keep_ = 0;
    return true;
}

void SessionLog::stamp(const std::string &text) {
    line_ += text;
    keep_ = line_.size();
    started_ = true;
}

bool SessionLog::put(unsigned char c) {
    // A closed log counts as success, so a failed write is reported once.
    if (fd_ < 0) return true;
    switch (c) {
    case '\n':
        started_ = false;
        return writeline(true);
    case '\b':
        if (line_.size() > keep_) line_.pop_back();
        return true;
    case '\t':
        break;
    default:
        if (c < 32 || c == 127) return true;
        break;
    }
    started_ = true;
    line_ += char(c);
    if (line_.size() >= linecap) return writeline(false);
    return true;
}
