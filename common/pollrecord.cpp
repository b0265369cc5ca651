#include "common/pollrecord.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/numconv.h"

std::size_t formatmarker(char *buf, std::uint32_t t) {
    int n = std::snprintf(buf, recmarkercap, "%s%" PRIu32 "%s", recmarker, t, reclineend);
    return n > 0 ? std::size_t(n) : 0;
}

const char *markertext(const char *line) {
    // The last one counts: a line cut short on disk and the next run's marker behind it
    // ("time=91514time=915149163") hold the cut marker first.  Every "time=" has its own
    // '=', so the line is searched for those.
    const std::size_t len = sizeof recmarker - 1;
    const char *text = nullptr;
    for (const char *eq = std::strchr(line, '='); eq != nullptr; eq = std::strchr(eq + 1, '=')) {
        if (eq[1] >= '0' && eq[1] <= '9' && std::size_t(eq - line) >= len - 1 &&
            std::memcmp(eq - (len - 1), recmarker, len - 1) == 0)
            text = eq + 1;
    }
    return text;
}

namespace {

// readcounter of the n characters at text with a line end behind them, read in place:
// text[n] must be no digit (a line end or the end of the string).
bool counterat(const char *text, std::size_t n, std::uint32_t &value) {
    const char *end = text + n;
    // The first ':', unless a '\0' (the end of the line for readcounter) comes first.  The
    // label in front is short: a loop costs less than a library call.
    const char *colon = text;
    while (colon < end && *colon != ':') {
        if (*colon == '\0') return false;
        ++colon;
    }
    if (colon == end) return false;
    // What strtou32 would read as "no digits": no counter.
    const char *p = colon + 1;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || *p < '0' || *p > '9') return false;
    value = strtou32(colon + 1);
    return true;
}

} // namespace

bool readcounter(const char *line, std::uint32_t &value) {
    return counterat(line, std::strlen(line), value);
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

namespace {

// Bit i set where p[i] is an LF, for the 64 bytes at p (aligned to 64).
#if defined(__SSE2__)
std::uint64_t lfbits(const char *p) {
    const __m128i lf = _mm_set1_epi8('\n');
    auto bits = [&](int i) {
        __m128i v = _mm_load_si128(reinterpret_cast<const __m128i *>(p + 16 * i));
        return std::uint64_t(std::uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))));
    };
    return bits(0) | bits(1) << 16 | bits(2) << 32 | bits(3) << 48;
}
#else
std::uint64_t lfbits(const char *p) {
    std::uint64_t lf = 0;
    for (int i = 0; i < 64; ++i)
        lf |= std::uint64_t(p[i] == '\n') << i;
    return lf;
}
#endif

} // namespace

std::size_t RecordReader::readstream(void *f, char *buf, std::size_t size) {
    return std::fread(buf, 1, size, static_cast<std::FILE *>(f));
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
    while (len_ < reclinecap && !eof_) {
        std::size_t room = sizeof block_ - len_;
        std::size_t n = read_(source_, block_ + len_, room < blockread ? room : blockread);
        if (n == 0) eof_ = true;
        len_ += n;
    }
    std::memset(block_ + len_, 0, (64 - len_ % 64) % 64); // no LF behind len_
    for (std::size_t word = 0; word * 64 < len_; ++word)
        lfs_[word] = lfbits(block_ + 64 * word);
    nexteq_ = 0;
}

inline std::size_t RecordReader::findlf(std::size_t from, std::size_t limit) const {
    if (from >= limit) return limit;
    std::size_t word = from / 64;
    std::uint64_t w = lfs_[word] >> (from % 64) << (from % 64);
    while (w == 0) {
        if (++word * 64 >= limit) return limit;
        w = lfs_[word];
    }
    std::size_t at = word * 64 + std::size_t(__builtin_ctzll(w));
    return at < limit ? at : limit;
}

inline std::size_t RecordReader::findeq(std::size_t from) const {
    if (from >= len_) return len_;
    const void *eq = std::memchr(block_ + from, '=', len_ - from);
    return eq != nullptr ? std::size_t(static_cast<const char *>(eq) - block_) : len_;
}

// Behind the last LF in block_[from, to), or from when there is none.
inline std::size_t RecordReader::linestart(std::size_t from, std::size_t to) const {
    if (to <= from) return from;
    std::size_t word = (to - 1) / 64;
    std::uint64_t w = lfs_[word] & (~std::uint64_t(0) >> (63 - (to - 1) % 64));
    for (;;) {
        if (w != 0) {
            std::size_t at = word * 64 + 63 - std::size_t(__builtin_clzll(w));
            return at >= from ? at + 1 : from;
        }
        if (word * 64 <= from) return from;
        w = lfs_[--word];
    }
}

// Where the first "time=" with a digit behind it starts at or behind from in block_, or
// len_; whether a piece holds it is the caller's question.  Its '=' is kept in nexteq_
// (len_ for none): the pieces are read in order, so it holds until from passes it.
inline std::size_t RecordReader::candidate(std::size_t from) {
    const std::size_t len = sizeof recmarker - 1;
    if (nexteq_ >= from + len - 1) return nexteq_ < len_ ? nexteq_ - (len - 1) : len_;
    std::size_t eq = findeq(from + len - 1);
    while (eq < len_ && !(eq + 1 < len_ && block_[eq + 1] >= '0' && block_[eq + 1] <= '9' &&
                          std::memcmp(block_ + eq - (len - 1), recmarker, len - 1) == 0))
        eq = findeq(eq + 1);
    nexteq_ = eq;
    return eq < len_ ? eq - (len - 1) : len_;
}

// The next piece as LineReader would read it with a buffer of reclinecap: the bytes up
// to the next LF (a CR right before it belongs to the line end), at most reclinecap - 1
// characters of them, the line end only when it fits behind them.
inline bool RecordReader::nextpiece(Piece &p) {
    if (len_ - pos_ < reclinecap) refill();
    piecestart_ = base_ + std::int64_t(pos_);
    const std::size_t avail = len_ - pos_;
    if (avail == 0) return false;
    const std::size_t maxtext = reclinecap - 1;
    const std::size_t limit = pos_ + (avail < reclinecap ? avail : reclinecap);
    const std::size_t lf = findlf(pos_, limit);
    std::size_t raw;
    if (lf < limit) {
        std::size_t k = lf - pos_;
        std::size_t text = k > 0 && block_[lf - 1] == '\r' ? k - 1 : k;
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
inline bool RecordReader::mayholdmarker(const Piece &p) {
    return p.text > sizeof recmarker - 1 && candidate(p.at) + sizeof recmarker - 1 < p.at + p.text;
}

// The next piece that may be a marker line; the pieces in front of it are passed over
// without a look at their lines, as none of them holds a "time=" with a digit behind it.
// The piece of a "time=" starts behind the last LF in front of it, in steps of
// reclinecap - 1 characters (a line that long is read as several pieces).
inline bool RecordReader::nextmarker(Piece &p) {
    const std::size_t maxtext = reclinecap - 1;
    for (;;) {
        if (len_ - pos_ < reclinecap) refill();
        std::size_t t = candidate(pos_);
        std::size_t line = linestart(pos_, t);
        pos_ = t < len_ ? line + (t - line) / maxtext * maxtext : line;
        if (!nextpiece(p)) return false;
        if (mayholdmarker(p)) return true;
    }
}

const char *RecordReader::copypiece(const Piece &p) {
    std::memcpy(line_, block_ + p.at, p.text);
    std::size_t n = p.text;
    if (p.ended) line_[n++] = '\n';
    line_[n] = '\0';
    return line_;
}

// The ten lines behind the marker at once, when they all end in block_ within
// reclinecap - 1 bytes (so each is one piece) and no "time=" with a digit behind it
// stands before the last one's end (so none is a marker line).  False leaves everything
// as it was, for the lines to be read one by one.
inline bool RecordReader::tenlines(PollRecord &r, bool &rxok, bool &txok) {
    const std::size_t avail = len_ - pos_;
    const std::size_t limit = pos_ + (avail < reclinecap - 1 ? avail : reclinecap - 1);
    std::size_t ends[rectxline];
    std::size_t word = pos_ / 64;
    std::uint64_t w = lfs_[word] >> (pos_ % 64) << (pos_ % 64);
    for (std::size_t &end : ends) {
        while (w == 0) {
            if (++word * 64 >= limit) return false;
            w = lfs_[word];
        }
        end = word * 64 + std::size_t(__builtin_ctzll(w));
        if (end >= limit) return false;
        w &= w - 1;
    }
    if (candidate(pos_) < ends[rectxline - 1]) return false;
    auto line = [&](int n) { // line n (from 1) as its piece
        std::size_t at = n == 1 ? pos_ : ends[n - 2] + 1, lf = ends[n - 1];
        return Piece{at, lf - at - (lf > at && block_[lf - 1] == '\r' ? 1 : 0), true};
    };
    // The cut line among them: read one by one, which passes the record over.
    for (int n = 1; n <= rectxline; ++n)
        if (cutpiece(line(n))) return false;
    // Each ends with its line end in block_, so the counters are read in place.
    const Piece rx = line(recrxline), tx = line(rectxline);
    rxok = counterat(block_ + rx.at, rx.text, r.rx);
    txok = counterat(block_ + tx.at, tx.text, r.tx);
    piecestart_ = base_ + std::int64_t(ends[rectxline - 2] + 1);
    pos_ = ends[rectxline - 1] + 1;
    return true;
}

bool RecordReader::next(PollRecord &r) {
    Piece p;
    for (;;) {
        // The marker line: the one that cut the record before short, or the next one.
        const char *timetext = pending_ ? markertext(line_) : nullptr;
        pending_ = false;
        while (timetext == nullptr) {
            if (!nextmarker(p)) return false;
            timetext = markertext(copypiece(p));
            if (timetext != nullptr && after_ < 0) after_ = piecestart_;
        }
        r.start = piecestart_;
        r.time = strtou32(timetext);

        // The ten lines behind the marker belong to the record, unless one of them is a
        // marker: then this record was cut short (the terminal stopped, the disk filled)
        // and that marker starts the next one.
        bool rxok = false, txok = false, cut = false;
        const int first = tenlines(r, rxok, txok) ? rectxline + 1 : 1;
        for (int n = first; n <= rectxline && !pending_; ++n) {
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
        // With a piece's worth in block_, nextpiece would give the one at pos_, which is
        // surely not the cut line unless it begins as the cut line does.
        const std::int64_t txstart = piecestart_;
        const bool maybecut = len_ - pos_ < reclinecap || block_[pos_] == reccutline[0];
        if (maybecut && nextpiece(p)) {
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
    // The size by seeking, so that a stream without a descriptor (common/logopen.h) works.
    if (want <= 0 || tail <= 0 || fseeko(f, 0, SEEK_END) != 0) return 0;
    const std::int64_t size = ftello(f);
    if (size < 0) return 0;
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
