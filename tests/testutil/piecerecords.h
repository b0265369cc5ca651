// Test helper: the poll record's reading rule applied the plain way, one LineReader piece
// at a time with markertext and readcounter on each copy, as a second reading to hold
// RecordReader (which works on whole blocks) against.  Each record comes with the
// markerafter value read right after it, and the last entry has time 0 and the value at
// the end: the fuzz target of the readers and the block tests compare both lists.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/numconv.h"
#include "common/pollrecord.h"
#include "common/textline.h"

struct ReadRecord {
    PollRecord rec;
    std::int64_t after = 0; // markerafter() right after this record (or at the end)
    bool operator==(const ReadRecord &o) const {
        return rec.time == o.rec.time && rec.rx == o.rec.rx && rec.tx == o.rec.tx &&
               rec.start == o.rec.start && rec.end == o.rec.end && after == o.after;
    }
};

// The records of f by the plain reading; the last entry stands for the end.
inline std::vector<ReadRecord> piecerecords(std::FILE *f) {
    LineReader lines(f);
    char line[reclinecap];
    bool pending = false;
    std::int64_t after = -1;
    std::vector<ReadRecord> out;
    auto markerafter = [&] { return after >= 0 ? after : lines.offset(); };
    for (;;) {
        PollRecord r;
        const char *timetext = pending ? markertext(line) : nullptr;
        pending = false;
        bool atend = false;
        while (timetext == nullptr && !atend) {
            if (lines.readpiece(line, sizeof line) == 0) {
                atend = true;
                break;
            }
            timetext = markertext(line);
            if (timetext != nullptr && after < 0) after = lines.piecestart();
        }
        if (atend) break;
        r.start = lines.piecestart();
        r.time = strtou32(timetext);
        bool rxok = false, txok = false, cut = false;
        // The cut line: the piece's text without its line end.
        auto iscut = [&line](std::size_t len) {
            return iscutline(line, len > 0 && line[len - 1] == '\n' ? len - 1 : len);
        };
        for (int n = 1; n <= rectxline && !pending && !atend; ++n) {
            std::size_t len = lines.readpiece(line, sizeof line);
            if (len == 0) {
                atend = true;
                break;
            }
            if (markertext(line) != nullptr) {
                if (after < 0) after = lines.piecestart();
                pending = true;
                break;
            }
            if (iscut(len)) {
                cut = true;
                break;
            }
            if (n == rectxline && line[len - 1] != '\n' && len + 1 < sizeof line) atend = true;
            if (n == recrxline) rxok = readcounter(line, r.rx);
            if (n == rectxline) txok = readcounter(line, r.tx);
        }
        if (atend) break;
        if (pending || cut || !rxok || !txok) continue;
        r.end = lines.offset();
        // The piece behind the transmit line: the cut line drops the record; a marker line
        // there starts the next one.
        std::size_t len = lines.readpiece(line, sizeof line);
        if (len > 0 && iscut(len)) continue;
        after = -1;
        if (len > 0 && markertext(line) != nullptr) {
            after = lines.piecestart();
            pending = true;
        }
        out.push_back({r, r.end});
    }
    out.push_back({PollRecord{}, markerafter()});
    return out;
}

// The same list by RecordReader.
inline std::vector<ReadRecord> blockrecords(std::FILE *f) {
    RecordReader reader(f);
    std::vector<ReadRecord> out;
    PollRecord r;
    while (reader.next(r))
        out.push_back({r, reader.markerafter()});
    out.push_back({PollRecord{}, reader.markerafter()});
    return out;
}
