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
