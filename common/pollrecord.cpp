#include "common/pollrecord.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <sys/stat.h>

#include "common/numconv.h"

std::size_t formatmarker(char *buf, std::uint32_t t) {
    int n = std::snprintf(buf, recmarkercap, "%s%" PRIu32 "%s", recmarker, t, reclineend);
    return n > 0 ? std::size_t(n) : 0;
}

const char *markertext(const char *line) {
    // The last one counts: a line cut short on disk and the next run's marker behind it
    // ("time=91514time=915149163") hold the cut marker first.
    const std::size_t len = sizeof recmarker - 1;
    const char *text = nullptr;
    for (const char *at = std::strstr(line, recmarker); at != nullptr;
         at = std::strstr(at + 1, recmarker)) {
        if (at[len] >= '0' && at[len] <= '9') text = at + len;
    }
    return text;
}

bool readcounter(const char *line, std::uint32_t &value) {
    const char *colon = std::strchr(line, ':');
    if (colon == nullptr) return false;
    // What strtou32 would read as "no digits": no counter.
    const char *p = colon + 1;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    if (*p == '+' || *p == '-') ++p;
    if (*p < '0' || *p > '9') return false;
    value = strtou32(colon + 1);
    return true;
}

bool iscutline(const char *text, std::size_t n) {
    return n == sizeof reccutline - 1 && std::memcmp(text, reccutline, n) == 0;
}

std::string counterline(std::string_view label, std::uint32_t value) {
    std::string line(label);
    line += ": ";
    line += std::to_string(value);
    return line;
}

std::string recordtext(std::uint32_t t, std::string_view port, std::string_view rxline,
                       std::string_view txline, std::initializer_list<std::string_view> others) {
    char marker[recmarkercap];
    std::string text(marker, formatmarker(marker, t));
    auto put = [&text](std::string_view line) {
        text += line;
        text += reclineend;
    };
    text += recpollcmd;
    put(port);
    const std::string_view *other = others.begin();
    for (int n = 2; n <= rectxline || other != others.end(); ++n) {
        if (n == recrxline) {
            put(rxline);
        } else if (n == rectxline) {
            put(txline);
        } else if (other != others.end()) {
            put(*other++);
        } else {
            put("");
        }
    }
    return text;
}

// Keeps at least reclinecap bytes from pos_ in block_ (one piece and the line end behind
// it), or the rest of the file.  The first read ends at blockread, as LineReader's does.
void RecordReader::refill() {
    if (eof_) return;
    std::size_t rest = len_ - pos_;
    std::memmove(block_, block_ + pos_, rest);
    base_ += std::int64_t(pos_);
    pos_ = 0;
    len_ = rest;
    eq_ = nopos;
    while (len_ < reclinecap && !eof_) {
        std::size_t room = sizeof block_ - len_;
        std::size_t n = std::fread(block_ + len_, 1, room < blockread ? room : blockread, f_);
        if (n == 0) eof_ = true;
        len_ += n;
    }
}

// The next piece as LineReader would read it with a buffer of reclinecap: the bytes up
// to the next LF (a CR right before it belongs to the line end), at most reclinecap - 1
// characters of them, the line end only when it fits behind them.
bool RecordReader::nextpiece(Piece &p) {
    if (len_ - pos_ < reclinecap) refill();
    piecestart_ = base_ + std::int64_t(pos_);
    const std::size_t avail = len_ - pos_;
    if (avail == 0) return false;
    const char *s = block_ + pos_;
    const std::size_t maxtext = reclinecap - 1;
    const void *lf = std::memchr(s, '\n', avail < reclinecap ? avail : reclinecap);
    std::size_t raw;
    if (lf != nullptr) {
        std::size_t k = std::size_t(static_cast<const char *>(lf) - s);
        std::size_t text = k > 0 && s[k - 1] == '\r' ? k - 1 : k;
        if (text < maxtext) {
            p = {pos_, text, true};
            raw = k + 1;
        } else {
            p = {pos_, maxtext, false};
            raw = maxtext;
        }
    } else {
        raw = avail < maxtext ? avail : maxtext;
        p = {pos_, raw, false};
    }
    pos_ += raw;
    return true;
}

// False when the piece surely is no marker line: no "time=" with a digit behind it in
// its text.  True means markertext has to decide (a '\0' in front hides a marker).
// The '=' signs are found with memchr over the block, once for all pieces.
bool RecordReader::mayholdmarker(const Piece &p) {
    const std::size_t len = sizeof recmarker - 1;
    const std::size_t end = p.at + p.text;
    if (eq_ == nopos || eq_ < p.at) {
        const void *eq = std::memchr(block_ + p.at, '=', len_ - p.at);
        eq_ = eq != nullptr ? std::size_t(static_cast<const char *>(eq) - block_) : len_;
    }
    while (eq_ < end) {
        if (eq_ + 1 < end && eq_ >= p.at + len - 1 && block_[eq_ + 1] >= '0' &&
            block_[eq_ + 1] <= '9' && std::memcmp(block_ + eq_ - (len - 1), recmarker, len) == 0)
            return true;
        const void *eq = std::memchr(block_ + eq_ + 1, '=', len_ - eq_ - 1);
        eq_ = eq != nullptr ? std::size_t(static_cast<const char *>(eq) - block_) : len_;
    }
    return false;
}

const char *RecordReader::copypiece(const Piece &p) {
    std::memcpy(line_, block_ + p.at, p.text);
    std::size_t n = p.text;
    if (p.ended) line_[n++] = '\n';
    line_[n] = '\0';
    return line_;
}

bool RecordReader::next(PollRecord &r) {
    Piece p;
    for (;;) {
        // The marker line: the one that cut the record before short, or the next one.
        const char *timetext = pending_ ? markertext(line_) : nullptr;
        pending_ = false;
        while (timetext == nullptr) {
            if (!nextpiece(p)) return false;
            if (mayholdmarker(p)) timetext = markertext(copypiece(p));
            if (timetext != nullptr && after_ < 0) after_ = piecestart_;
        }
        r.start = piecestart_;
        r.time = strtou32(timetext);

        // The ten lines behind the marker belong to the record, unless one of them is a
        // marker: then this record was cut short (the terminal stopped, the disk filled)
        // and that marker starts the next one.
        bool rxok = false, txok = false, cut = false;
        for (int n = 1; n <= rectxline && !pending_; ++n) {
            if (!nextpiece(p)) return false;
            if (mayholdmarker(p) && markertext(copypiece(p)) != nullptr) {
                if (after_ < 0) after_ = piecestart_;
                pending_ = true;
                break;
            }
            if (cutpiece(p)) {
                cut = true;
                break;
            }
            // A transmit line that ends with the file instead of a line end is still being
            // written: its counter may be cut, so the record is not complete yet.
            if (n == rectxline && !p.ended && p.length() + 1 < reclinecap) return false;
            if (n == recrxline) rxok = readcounter(copypiece(p), r.rx);
            if (n == rectxline) txok = readcounter(copypiece(p), r.tx);
        }
        if (pending_ || cut || !rxok || !txok) continue;
        // The piece behind the transmit line, looked at and left where it is: the cut line
        // there means the transmit line was torn and closed by the next run.
        const std::int64_t txstart = piecestart_;
        if (nextpiece(p)) {
            pos_ = p.at;
            piecestart_ = txstart;
            if (cutpiece(p)) continue;
        }
        r.end = base_ + std::int64_t(pos_);
        after_ = -1;
        return true;
    }
}

bool RecordReader::nextmarker(std::uint32_t &time) {
    Piece p;
    while (!pending_) {
        if (!nextpiece(p)) return false;
        if (!mayholdmarker(p) || markertext(copypiece(p)) == nullptr) continue;
        if (after_ < 0) after_ = piecestart_;
        pending_ = true;
    }
    time = strtou32(markertext(line_));
    return true;
}

std::int64_t RecordReader::markerafter() const {
    return after_ >= 0 ? after_ : base_ + std::int64_t(pos_);
}

bool lastrecord(std::FILE *f, std::int64_t &start, std::int64_t &end) {
    RecordReader records(f);
    PollRecord r;
    bool found = false;
    while (records.next(r)) {
        found = true;
        start = r.start;
    }
    if (found) end = records.markerafter();
    return found;
}

namespace {

// The offset of the first line start at or after size - tail (0 when tail reaches the
// start of the file); -1 when f cannot be read.
std::int64_t tailstart(std::FILE *f, std::int64_t size, std::int64_t tail) {
    if (tail >= size) return 0;
    std::int64_t from = size - tail;
    if (fseeko(f, off_t(from - 1), SEEK_SET) != 0) return -1;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n')
        ++from;
    return c == EOF ? size : from;
}

} // namespace

int lastrecords(std::FILE *f, PollRecord *out, int want, std::int64_t &after, std::int64_t tail) {
    struct stat sb {};
    if (want <= 0 || tail <= 0 || ::fstat(fileno(f), &sb) != 0) return 0;
    const std::int64_t size = sb.st_size;
    for (;; tail *= 16) {
        const std::int64_t from = tailstart(f, size, tail);
        if (from < 0 || fseeko(f, off_t(from), SEEK_SET) != 0) return 0;
        // The last want records in a ring: record k in out[k % want].
        auto reader = std::make_unique<RecordReader>(f);
        std::int64_t seen = 0;
        PollRecord r;
        while (reader->next(r))
            out[seen++ % want] = r;
        if (seen < want && from > 0) continue;
        const int n = seen < want ? int(seen) : want;
        if (seen > want) std::rotate(out, out + seen % want, out + want);
        for (int i = 0; i < n; ++i) {
            out[i].start += from;
            out[i].end += from;
        }
        after = reader->markerafter() + from;
        return n;
    }
}

bool lastrecord(std::FILE *f, std::int64_t &start, std::int64_t &end, std::int64_t tail) {
    PollRecord r;
    std::int64_t after = 0;
    if (lastrecords(f, &r, 1, after, tail) != 1) return false;
    start = r.start;
    end = after;
    return true;
}
