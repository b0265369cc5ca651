/*
 * Turns a TermStatus into text and back, and moves that text to and from disk. The writer fills a
 * temporary file and renames it into place; the reader collects the file up to a size limit and
 * hands it to the parser. Failures come back as false or an empty optional.
 */
#include "common/termstatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>

#include "common/writeall.h"

namespace {

// A line end inside path or reason would start a new line that the parser could take for another
// key. The cast keeps bytes from 0x80 up, which can be negative as char, from counting as control
// characters.
std::string oneline(std::string v) {
    for (char &c : v)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return v;
}

bool wholenumber(std::string_view v, std::int64_t &out) {
    if (v.empty()) return false;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    // The end test refuses trailing text such as "12x", which from_chars alone would accept as 12.
    return ec == std::errc() && end == v.data() + v.size();
}

} // namespace

std::string termstatustext(const TermStatus &s) {
    return "state=" + std::string(termstatename(s.state)) + "\nsince=" + std::to_string(s.since) +
           "\nheartbeat=" + std::to_string(s.heartbeat) + "\npath=" + oneline(s.path) +
           "\nreason=" + oneline(s.reason) + "\n";
}

std::optional<TermStatus> parsetermstatus(std::string_view text) {
    TermStatus s;
    bool state = false;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        // The split is at the first "=", so a path may hold more of them.
        std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "state") {
            auto st = termstateof(value);
            if (!st) return std::nullopt;
            s.state = *st;
            state = true;
        } else if (key == "since" || key == "heartbeat") {
            if (!wholenumber(value, key == "since" ? s.since : s.heartbeat)) return std::nullopt;
        } else if (key == "path") {
            s.path = value;
        } else if (key == "reason") {
            s.reason = value;
        }
    }
    if (!state) return std::nullopt;
    return s;
}

bool writetermstatus(const std::string &file, const TermStatus &s) {
    std::string tmp = file + ".new";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::string text = termstatustext(s);
    bool ok = writeall(fd, text.data(), text.size());
    // close and unlink can change errno, so the first failure is kept here and put back at the
    // end.
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && std::rename(tmp.c_str(), file.c_str()) == 0) return true;
    if (ok) err = errno;
    unlink(tmp.c_str());
    errno = err;
    return false;
}

std::optional<TermStatus> readtermstatus(const std::string &file) {
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 && text.size() <= 65536)
        text.append(buf, std::size_t(n));
    close(fd);
    // n still holds the last read's result, so an error midway discards the text collected so far.
    if (n < 0 || text.size() > 65536) return std::nullopt;
    return parsetermstatus(text);
}
