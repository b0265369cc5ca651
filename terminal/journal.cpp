/*
 * Puts out the console's one-line messages for a run under a journal and holds back repeats.
 * briefstart and brief build the line, ask journaldue whether it may go out, and print it with the
 * note appended. What was said lives in stamp files, not in the process, so a restart carries on
 * the count.
 */
#include "terminal/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "common/writeall.h"
#include "terminal/dravik.h"
#include "terminal/serial/serial.h"
#include "terminal/session.h"

namespace {

// FNV-1a: the stamp's name for a line.
std::string linehash(const std::string &line) {
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : line) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // Sixteen hex digits and the closing zero; the zero padding gives each stamp name the same
    // length.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

std::string hhmmss(std::int64_t t) {
    std::time_t tt = std::time_t(t);
    struct tm tm {};
    char buf[16] = "?";
    if (localtime_r(&tt, &tm)) std::strftime(buf, sizeof buf, "%H:%M:%S", &tm);
    return buf;
}

// The stamp: "<last written> <held back since> <first held>".
struct Stamp {
    long long last = 0, held = 0, firstheld = 0;
};

bool readstamp(const std::string &file, Stamp &st) {
    std::FILE *f = std::fopen(file.c_str(), "r");
    if (!f) return false;
    // A stamp with fewer than three numbers counts as unknown, so partly filled fields are not
    // used by journaldue.
    bool ok = std::fscanf(f, "%lld %lld %lld", &st.last, &st.held, &st.firstheld) == 3;
    std::fclose(f);
    return ok;
}

bool writestamp(const std::string &file, const Stamp &st) {
    std::string tmp = file + ".new";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    char buf[80];
    int n = std::snprintf(buf, sizeof buf, "%lld %lld %lld\n", st.last, st.held, st.firstheld);
    bool ok = writeall(fd, buf, std::size_t(n));
    // close stands first so that the descriptor is released even after a failed write. The rename
    // then replaces the old stamp whole.
    ok = close(fd) == 0 && ok;
    if (ok && std::rename(tmp.c_str(), file.c_str()) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

} // namespace

std::string journaldevice(Session &s) {
    std::string path = serialportname(s.settings.port);
    return path.empty() ? "port " + std::to_string(s.settings.port) : path;
}

// A line written at 1000 and repeated at 1010 and 1020 leaves the stamp "1000 2 1010". At 1060 the
// difference is no longer below 60, so it goes out noting 2 more times, and the stamp becomes
// "1060 0 0". Holding leaves last alone, so steady repeats still get through.
bool journaldue(const std::string &dir, const std::string &line, std::int64_t now,
                std::string &note) {
    note.clear();
    // dir is joined as it stands and must end in a slash.
    std::string file = dir + ".said-" + linehash(line);
    Stamp st;
    bool known = readstamp(file, st);
    // A stamp from the future (the clock was set back) holds nothing back.
    if (known && now >= st.last && now - st.last < brieflimit) {
        if (st.held == 0) st.firstheld = now;
        ++st.held;
        // A stamp that cannot be written: the line goes out rather than be lost unseen.
        return !writestamp(file, st);
    }
    if (known && st.held > 0)
        note = " (" + std::to_string(st.held) + " more time" + (st.held == 1 ? "" : "s") +
               " since " + hhmmss(st.firstheld) + ")";
    writestamp(file, Stamp{now, 0, 0});
    return true;
}

void briefstart(Session &s) {
    const Settings &c = s.settings;
    // A changed setting changes the hash, so the new line is not held back by the old one's stamp.
    std::string line = journaldevice(s) + " " +
                       linesettingtext(linespeed, lineparity, linebits, linestopbits) + ", qtime " +
                       std::to_string(c.qtime) + ", log " + c.logname;
    std::string note;
    if (journaldue(c.logpath, line, std::int64_t(std::time(nullptr)), note))
        s.con.conprintf("%s%s\n", line.c_str(), note.c_str());
}

void brief(Session &s, const std::string &text) {
    if (!s.start.brief) {
        s.con.stateprintf("%s\n", text.c_str());
        return;
    }
    std::string device = journaldevice(s);
    // The device is added before hashing, so the same text for two devices has two stamps.
    std::string line = text.find(device) != std::string::npos ? text : device + ": " + text;
    std::string note;
    if (journaldue(s.settings.logpath, line, std::int64_t(std::time(nullptr)), note))
        s.con.conerror("%s%s\n", line.c_str(), note.c_str());
}
