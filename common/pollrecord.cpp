#include "common/pollrecord.h"

#include <cinttypes>
#include <cstring>

#include "common/numconv.h"

std::size_t formatmarker(char *buf, std::uint32_t t) {
    int n = std::snprintf(buf, recmarkercap, "%s%" PRIu32 "%s", recmarker, t, reclineend);
    return n > 0 ? std::size_t(n) : 0;
}

const char *markertext(const char *line) {
    if (std::strstr(line, recmarker) == nullptr) return nullptr;
    return std::strchr(line, '=') + 1;
}

bool readcounter(const char *line, std::uint32_t &value) {
    const char *colon = std::strchr(line, ':');
    if (colon == nullptr) return false;
    value = strtou32(colon + 1);
    return true;
}

bool RecordReader::next(PollRecord &r) {
    while (lines_.readpiece(line_, sizeof line_) > 0) {
        const char *timetext = markertext(line_);
        if (timetext == nullptr) continue;
        r.start = lines_.piecestart();
        r.time = strtou32(timetext);

        // The ten lines behind the marker belong to the record.
        bool rxok = false, txok = false;
        for (int n = 1; n <= rectxline; ++n) {
            std::size_t len = lines_.readpiece(line_, sizeof line_);
            if (len == 0) return false;
            // A transmit line that ends with the file instead of a line end is still being
            // written: its counter may be cut, so the record is not complete yet.
            if (n == rectxline && line_[len - 1] != '\n' && len + 1 < sizeof line_) return false;
            if (n == recrxline) rxok = readcounter(line_, r.rx);
            if (n == rectxline) txok = readcounter(line_, r.tx);
        }
        r.end = lines_.offset();
        if (rxok && txok) return true;
    }
    return false;
}
