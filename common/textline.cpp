#include "common/textline.h"

#include <cstring>

bool LineReader::fill() {
    if (eof_) return false;
    base_ += std::int64_t(len_);
    pos_ = 0;
    len_ = std::fread(block_, 1, sizeof block_, f_);
    if (len_ == 0) {
        eof_ = true;
        return false;
    }
    return true;
}

int LineReader::peekbyte() {
    if (pos_ == len_ && !fill()) return EOF;
    return block_[pos_];
}

std::size_t LineReader::readpiece(char *buf, std::size_t cap) {
    std::size_t n = 0;
    if (cap < 2) {
        if (cap == 1) buf[0] = '\0';
        return 0;
    }
    if (peekbyte() == EOF) {
        buf[0] = '\0';
        piecestart_ = offset();
        return 0;
    }
    piecestart_ = offset();
    while (n + 1 < cap) {
        if (pos_ == len_ && !fill()) break;
        // Copy the run up to the next CR or LF in one step.
        const unsigned char *start = block_ + pos_;
        std::size_t avail = len_ - pos_;
        std::size_t room = cap - 1 - n;
        std::size_t span = avail < room ? avail : room;
        // The next LF, and a CR before it (in these files almost always the CR of the
        // line's CR LF), both found with memchr.
        const void *lf = std::memchr(start, '\n', span);
        std::size_t k = lf ? std::size_t(static_cast<const unsigned char *>(lf) - start) : span;
        if (const void *cr = std::memchr(start, '\r', k))
            k = std::size_t(static_cast<const unsigned char *>(cr) - start);
        std::memcpy(buf + n, start, k);
        n += k;
        pos_ += k;
        if (k == span) continue; // block or room used up
        unsigned char c = block_[pos_++];
        if (c == '\n') {
            buf[n++] = '\n';
            break;
        }
        // A CR: part of the line end when an LF follows, else an ordinary character.
        if (peekbyte() == '\n') {
            ++pos_;
            buf[n++] = '\n';
            break;
        }
        buf[n++] = '\r';
    }
    buf[n] = '\0';
    return n;
}
