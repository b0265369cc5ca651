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
    value = strtou32(colon + 1);
    return true;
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

bool RecordReader::next(PollRecord &r) {
    for (;;) {
        // The marker line: the one that cut the record before short, or the next one.
        const char *timetext = pending_ ? markertext(line_) : nullptr;
        pending_ = false;
        while (timetext == nullptr) {
            if (lines_.readpiece(line_, sizeof line_) == 0) return false;
            timetext = markertext(line_);
            if (timetext != nullptr && after_ < 0) after_ = lines_.piecestart();
        }
        r.start = lines_.piecestart();
        r.time = strtou32(timetext);

        // The ten lines behind the marker belong to the record, unless one of them is a
        // marker: then this record was cut short (the terminal stopped, the disk filled)
        // and that marker starts the next one.
        bool rxok = false, txok = false;
        for (int n = 1; n <= rectxline && !pending_; ++n) {
            std::size_t len = lines_.readpiece(line_, sizeof line_);
            if (len == 0) return false;
            if (markertext(line_) != nullptr) {
                if (after_ < 0) after_ = lines_.piecestart();
                pending_ = true;
                break;
            }
            // A transmit line that ends with the file instead of a line end is still being
            // written: its counter may be cut, so the record is not complete yet.
            if (n == rectxline && line_[len - 1] != '\n' && len + 1 < sizeof line_) return false;
            if (n == recrxline) rxok = readcounter(line_, r.rx);
            if (n == rectxline) txok = readcounter(line_, r.tx);
        }
        if (pending_ || !rxok || !txok) continue;
        r.end = lines_.offset();
        after_ = -1;
        return true;
    }
}

bool RecordReader::nextmarker(std::uint32_t &time) {
    while (!pending_) {
        if (lines_.readpiece(line_, sizeof line_) == 0) return false;
        if (markertext(line_) == nullptr) continue;
        if (after_ < 0) after_ = lines_.piecestart();
        pending_ = true;
    }
    time = strtou32(markertext(line_));
    return true;
}

std::int64_t RecordReader::markerafter() const {
    return after_ >= 0 ? after_ : lines_.offset();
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
