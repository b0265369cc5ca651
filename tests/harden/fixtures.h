// Fixtures of the hardening tests: statistics logs written the way the terminal writes
// them (laid out by common/pollrecord.h: the prompt before each marker, the counter lines
// where the readers look for them), the rows the report must make of them, and a check
// that a report page is complete and carries no markup but its own.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/pollrecord.h"
#include "testutil/text.h"

namespace harden {

struct Rec {
    std::uint32_t time, rx, tx;
};

inline const char *prompt = recprompt;

// One poll record from its marker to the next prompt (the prompt that precedes the
// marker belongs to the record before).
inline std::string record(const Rec &r) {
    return recordtext(r.time, "wan/WAN01", counterline("  Rx bytes", r.rx),
                      counterline("  Tx bytes", r.tx),
                      {"Port wan/WAN01 statistics", "  State: up", "  Rx packets: 11",
                       "  Rx errors: 0", "  Tx packets: 12", "  Tx errors: 0", "  Collisions: 0",
                       "  Link: 64000"}) +
           prompt;
}

// Record i of a steady series: 121 s apart, 1000 bytes received and 2000 sent per poll.
inline Rec steady(std::uint32_t i) {
    return {915148800u + 121u * i, 5000u + 1000u * i, 7000u + 2000u * i};
}

inline std::string logof(const std::vector<Rec> &recs) {
    std::string s = prompt;
    for (auto &r : recs)
        s += record(r);
    return s;
}

// The delta row of record i after record i - 1 of the steady series.
inline std::string steadyrow(std::uint32_t i) {
    Rec a = steady(i - 1), b = steady(i);
    return std::to_string(b.time) + " " + std::to_string(b.rx) + " " + std::to_string(b.rx - a.rx) +
           " " + std::to_string(b.tx) + " " + std::to_string(b.tx - a.tx);
}

// "" when out is a complete report response: the header and its empty line, one
// "<html><body>", only the page's own tags, text free of raw quotes and angle brackets
// (values from outside are escaped), and exactly one "</body></html>" at the very end.
// Otherwise a description of the first fault.
inline std::string pagefault(const std::string &out) {
    std::string head = "Content-Type: text/html\n\n";
    std::string headcr = "Content-Type: text/html\r\n\r\n";
    std::size_t at;
    if (out.rfind(head, 0) == 0) {
        at = head.size();
    } else if (out.rfind(headcr, 0) == 0) {
        at = headcr.size();
    } else {
        return "no text/html header: " + out.substr(0, 80);
    }
    std::string body = out.substr(at);
    if (body.rfind("<html><body>", 0) != 0) return "page does not open with <html><body>";
    std::string end = "</body></html>";
    std::string trimmed = body;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r'))
        trimmed.pop_back();
    if (trimmed.size() < end.size() ||
        trimmed.compare(trimmed.size() - end.size(), end.size(), end) != 0)
        return "page does not end with </body></html>";
    if (count(body, end) != 1) return "</body></html> is written more than once";
    if (count(body, "<html><body>") != 1) return "<html><body> is written more than once";
    static const char *const tags[] = {"<html>", "<body>", "</body>",  "</html>",  "<p>",
                                       "</p>",   "<br>",   "<center>", "</center>"};
    for (std::size_t i = 0; i < body.size(); ++i) {
        char c = body[i];
        if (c == '<') {
            bool known = false;
            for (const char *t : tags) {
                if (body.compare(i, std::strlen(t), t) == 0) {
                    i += std::strlen(t) - 1;
                    known = true;
                    break;
                }
            }
            if (known) continue;
            std::string img = "<img src=\"";
            if (body.compare(i, img.size(), img) == 0) {
                std::size_t q = body.find('"', i + img.size());
                if (q == std::string::npos) return "unterminated image tag";
                std::string src = body.substr(i + img.size(), q - i - img.size());
                if (src.find_first_of("<>") != std::string::npos) return "markup in image src";
                if (body.compare(q, 11, "\" border=0>") != 0)
                    return "image tag holds more than src";
                i = q + 10;
                continue;
            }
            return "foreign markup: " + body.substr(i, 40);
        }
        if (c == '>' || c == '"')
            return std::string("raw ") + c +
                   " in text near: " + body.substr(i > 30 ? i - 30 : 0, 60);
        if (c == '\0') return "NUL byte in page";
    }
    return "";
}

// The image URL of the page's chart, or "" when the page has none.
inline std::string imagesrc(const std::string &out) {
    std::string img = "<img src=\"";
    std::size_t at = out.find(img);
    if (at == std::string::npos) return "";
    std::size_t q = out.find('"', at + img.size());
    return out.substr(at + img.size(), q - at - img.size());
}

// Width and height from a GIF's logical screen descriptor; false when it is no GIF.
inline bool gifsize(const std::string &gif, int &w, int &h) {
    if (gif.size() < 13 || (gif.compare(0, 6, "GIF87a") != 0 && gif.compare(0, 6, "GIF89a") != 0))
        return false;
    w = (unsigned char)gif[6] | ((unsigned char)gif[7] << 8);
    h = (unsigned char)gif[8] | ((unsigned char)gif[9] << 8);
    return true;
}

} // namespace harden

namespace harden {

// The poll records of a log by the report's reading rule: a line in which the marker
// "time=" is followed by a digit starts a record (its time stands behind the last such
// marker), and the record is whole when none of the ten lines behind it is such a line
// and its receive and transmit lines (the 4th and the 10th) hold a ':' (CR LF and LF end
// a line).  A marker line among the ten lines cuts the record before it short.
struct LogRecords {
    std::size_t markers = 0;  // lines that start a record
    std::size_t complete = 0; // whole records with both counter lines
    std::size_t cut = 0;      // records cut short by the next marker
    bool lastcut = false;     // the last record is cut short by the end of the file
    std::vector<std::uint32_t> times, rx, tx;
};

// Where the time text of a marker line starts, or npos when l is no marker line.
inline std::size_t markerat(const std::string &l) {
    const std::string m = recmarker;
    std::size_t found = std::string::npos;
    for (std::size_t at = l.find(m); at != std::string::npos; at = l.find(m, at + 1))
        if (at + m.size() < l.size() && l[at + m.size()] >= '0' && l[at + m.size()] <= '9')
            found = at + m.size();
    return found;
}

inline LogRecords readrecords(const std::string &log) {
    std::vector<std::string> ls;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t nl = log.find('\n', start);
        std::string l = log.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        ls.push_back(l);
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    LogRecords r;
    for (std::size_t i = 0; i < ls.size(); ++i) {
        std::size_t at = markerat(ls[i]);
        if (at == std::string::npos) continue;
        ++r.markers;
        std::size_t next = i + 1;
        while (next < ls.size() && next <= i + rectxline && markerat(ls[next]) == std::string::npos)
            ++next;
        if (next <= i + rectxline && next < ls.size()) {
            ++r.cut;
            i = next - 1;
            continue;
        }
        const std::size_t tx = i + rectxline;
        if (tx >= ls.size() || (tx == ls.size() - 1 && log.back() != '\n')) {
            r.lastcut = true;
            break;
        }
        const std::string &rxl = ls[i + recrxline], &txl = ls[tx];
        if (rxl.find(':') != std::string::npos && txl.find(':') != std::string::npos) {
            ++r.complete;
            // Read the way the report reads them: a device line that happens to stand where
            // a counter line belongs (filler interleaved with a poll) reads as 0, it does
            // not end the test with an exception.
            auto number = [](const std::string &l, std::size_t from) {
                return std::uint32_t(std::strtoul(l.c_str() + from, nullptr, 10));
            };
            r.times.push_back(number(ls[i], at));
            r.rx.push_back(number(rxl, rxl.find(':') + 1));
            r.tx.push_back(number(txl, txl.find(':') + 1));
        }
        i += rectxline;
    }
    return r;
}

} // namespace harden
