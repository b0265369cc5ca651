#include "terminal/rollover.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "common/dailyname.h"
#include "common/plovlib.h"
#include "common/pollrecord.h"
#include "common/writeall.h"
#include "terminal/clock.h"
#include "terminal/serial/serial.h"
#include "terminal/session.h"

namespace {

// Syncs the directory that holds name, so that a rename in it reaches the disk.
void syncdir(const std::string &name) {
    std::size_t slash = name.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// What the sum file says of a record's marker.
enum class SumHolds { yes, no, unknown };

// Whether a whole record of the sum file carries marker; unknown when the file is there
// but cannot be read (an absent file holds nothing).
SumHolds sumholds(const char *ptsumname, std::uint32_t marker) {
    std::FILE *f = std::fopen(ptsumname, "rb");
    if (f == nullptr) return errno == ENOENT ? SumHolds::no : SumHolds::unknown;
    auto records = std::make_unique<RecordReader>(f);
    PollRecord r;
    SumHolds found = SumHolds::no;
    while (found == SumHolds::no && records->next(r))
        if (r.time == marker) found = SumHolds::yes;
    if (std::ferror(f)) found = SumHolds::unknown;
    std::fclose(f);
    return found;
}

void dropkept(ProgState &st) {
    st.sumpending.clear();
    st.sumfor.clear();
    st.summarker = 0;
}

// Tries to write the kept sum record; the console says when it got through.  A record
// that the sum file holds already (an append whose end was not confirmed) is not written
// again.
void trypending(Session &s) {
    ProgState &st = s.state;
    st.msumtry = nowsec();
    std::string why;
    SumHolds holds = sumholds(s.settings.sumname, st.summarker);
    if (holds == SumHolds::unknown) return;
    if (holds == SumHolds::no && !appendsum(s.settings.sumname, st.sumpending, why)) return;
    s.con.conprintf("\nThe sum record of %s is written now.\n", st.sumfor.c_str());
    dropkept(st);
}

// Appends the sum record rec (marker) of dayfile, unless the sum file holds it already;
// when it cannot be written it is kept to be tried again at each poll time.  True when
// the sum file holds it now.
bool writesum(Session &s, const std::string &dayfile, std::string rec, std::uint32_t marker) {
    ProgState &st = s.state;
    std::string why;
    switch (sumholds(s.settings.sumname, marker)) {
    case SumHolds::yes:
        return true;
    case SumHolds::no:
        if (appendsum(s.settings.sumname, rec, why)) return true;
        break;
    case SumHolds::unknown:
        why = std::strerror(errno);
        break;
    }
    s.con.conprintf("\nThe sum record of %s cannot be written to \"%s\" (%s); the sum file is "
                    "left as it was and the record is tried again at each poll time.\n",
                    dayfile.c_str(), s.settings.sumname, why.c_str());
    st.sumpending = std::move(rec);
    st.sumfor = dayfile;
    st.summarker = marker;
    st.msumtry = nowsec();
    return false;
}

// The day's sum record from dayfile into the sum file, or kept to try again.
void savedaysum(Session &s, const std::string &dayfile) {
    ProgState &st = s.state;
    if (!st.sumpending.empty()) {
        s.con.conprintf("\nThe sum record of %s could not be written and is dropped.\n",
                        st.sumfor.c_str());
        dropkept(st);
    }
    std::string rec;
    std::uint32_t marker = 0;
    if (!sumrecord(dayfile.c_str(), rec, marker)) return;
    writesum(s, dayfile, std::move(rec), marker);
}

// The newest daily log in the folder of the logs (logpath): the latest date in its name,
// then the highest variant; "" when there is none.
std::string newestdailylog(const Settings &c) {
    const std::string path = c.logpath;
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string prefix = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string best;
    std::int64_t bestday = 0;
    int bestvariant = 0;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string daily = name.substr(prefix.size());
        std::int64_t day = 0;
        const int variant = dailylogvariant(daily);
        if (variant == 0 || !dailylogday(daily, day) || !e.is_regular_file(ec)) continue;
        if (best.empty() || day > bestday || (day == bestday && variant > bestvariant)) {
            best = path + daily;
            bestday = day;
            bestvariant = variant;
        }
    }
    return best;
}

// Start-up: the newest daily log's sum record, when the sum file has none with its
// marker (the disk was full at its rollover and the terminal ended before a retry got
// through, or it ended between the rename and the append).
void catchupsum(Session &s) {
    const std::string newest = newestdailylog(s.settings);
    if (newest.empty()) return;
    std::string rec;
    std::uint32_t marker = 0;
    if (!sumrecord(newest.c_str(), rec, marker)) return;
    // Held already, or a sum file that cannot be read: nothing is written.
    if (sumholds(s.settings.sumname, marker) != SumHolds::no) return;
    if (writesum(s, newest, std::move(rec), marker))
        s.con.conprintf("\nThe sum record of %s was missing from \"%s\" and is written now.\n",
                        newest.c_str(), s.settings.sumname);
}

// Rolls the statistics log over now.
void rollnow(Session &s, std::int64_t now) {
    ProgState &st = s.state;
    const Settings &c = s.settings;
    s.log.logclose();
    std::string dayfile = c.logname; // the file that holds the day's polls
    struct stat sb {};
    if (::stat(c.logname, &sb) != 0) {
        s.con.conprintf("\nThere is no statistics log to save as %s. Open new log file.\n",
                        st.lognamenew);
    } else if (st.lognamenew[0] == '\0') {
        s.con.conprintf("\nThe daily log has no usable name: the statistics log keeps its "
                        "name. Open new log file.\n");
    } else {
        std::string saved = renamefree(c.logname, st.lognamenew);
        if (saved.empty()) {
            s.con.conprintf("\nThe statistics log cannot be saved as %s (%s): it keeps its "
                            "name. Open new log file.\n",
                            st.lognamenew, std::strerror(errno));
        } else {
            syncdir(saved);
            dayfile = saved;
            if (saved == st.lognamenew)
                s.con.conprintf("\nlog file was save as %s. Open new log file.\n", st.lognamenew);
            else
                s.con.conprintf("\nlog file was save as %s, as %s is taken. Open new log file.\n",
                                saved.c_str(), st.lognamenew);
        }
    }
    savedaysum(s, dayfile);
    char temp[80];
    c.withpath(temp, makelogname(clockstring(now)));
    copytext(st.lognamenew, temp);
    st.logday = clockday(now);
    s.log.logopen(c.logname);
    st.savelog = true;
}

} // namespace

const char *makelogname(const char *ptdate) {
    static char day[5], month[5], year[8], result[80];
    getsvalue(ptdate, day, 3);
    getsvalue(ptdate, month, 2);
    getsvalue(ptdate, year, 5);
    int m = 12;
    for (int i = 0; i < 12; ++i) {
        if (std::strcmp(month, monthes[i]) == 0) {
            m = i + 1;
            break;
        }
    }
    copytext(result, dailylogname(std::atoi(day), m, std::atoi(year)).c_str());
    return result;
}

bool rolldue(std::int64_t logday, std::int64_t now) {
    return clockday(now) > logday && now - clockday(now) * 86400 >= rolltime;
}

std::int64_t logbegun(const char *name, std::int64_t fallback) {
    std::FILE *f = std::fopen(name, "rb");
    if (f == nullptr) return fallback;
    std::uint32_t marker = 0;
    bool found = std::make_unique<RecordReader>(f)->nextmarker(marker);
    std::fclose(f);
    return found ? std::int64_t(marker) : fallback;
}

bool sumrecord(const char *ptlogname, std::string &rec) {
    std::uint32_t marker = 0;
    return sumrecord(ptlogname, rec, marker);
}

bool sumrecord(const char *ptlogname, std::string &rec, std::uint32_t &marker) {
    rec.clear();
    std::FILE *day = std::fopen(ptlogname, "rb");
    if (day == nullptr) return false;
    PollRecord last;
    std::int64_t start = 0, end = 0;
    bool found = lastrecords(day, &last, 1, end, tailsearch) == 1;
    start = last.start;
    marker = last.time;
    if (found && fseeko(day, off_t(start), SEEK_SET) == 0) {
        rec.resize(std::size_t(end - start));
        std::size_t n = std::fread(rec.data(), 1, rec.size(), day);
        found = n == rec.size();
    } else {
        found = false;
    }
    std::fclose(day);
    if (!found) {
        rec.clear();
        return false;
    }
    rec += reclineend;
    return true;
}

bool appendsum(const char *ptsumname, const std::string &rec, std::string &why) {
    int fd = ::open(ptsumname, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    struct stat sb {};
    bool ok = ::fstat(fd, &sb) == 0;
    if (!ok) why = std::strerror(errno);
    if (ok && !(writeall(fd, rec.data(), rec.size()) && ::fsync(fd) == 0)) {
        why = std::strerror(errno);
        // A record cut short would be read as part of the next one: cut the file back.
        if (::ftruncate(fd, sb.st_size) == 0) ::fsync(fd);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        why = std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool savesum(Console &con, const char *ptlogname, const char *ptsumname) {
    std::string rec, why;
    if (!sumrecord(ptlogname, rec)) return true;
    if (appendsum(ptsumname, rec, why)) return true;
    con.conprintf("\nThe sum record of %s cannot be written to \"%s\" (%s); the sum file is left "
                  "as it was.\n",
                  ptlogname, ptsumname, why.c_str());
    return false;
}

int renamenoreplace(const char *oldname, const char *newname) {
    if (oldname[0] == '\0' || newname[0] == '\0') {
        errno = ENOENT;
        return -1;
    }
    if (::renameat2(AT_FDCWD, oldname, AT_FDCWD, newname, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without RENAME_NOREPLACE: link fails when newname exists.
    if (::link(oldname, newname) != 0) return -1;
    return ::unlink(oldname) == 0 ? 0 : -1;
}

std::string renamefree(const char *oldname, const std::string &newname) {
    for (int n = 1; n < 10000; ++n) {
        std::string name = lognamevariant(newname, n);
        if (renamenoreplace(oldname, name.c_str()) == 0) return name;
        if (errno != EEXIST) return "";
    }
    errno = EEXIST;
    return "";
}

void rollstart(Session &s, std::int64_t now) {
    ProgState &st = s.state;
    // A first marker ahead of the clock (a clock that was fast) dates the log today.
    std::int64_t begun = std::min(logbegun(s.settings.logname, now), now);
    st.logday = clockday(begun);
    char temp[80];
    s.settings.withpath(temp, makelogname(clockstring(begun)));
    copytext(st.lognamenew, temp);
    st.rollwait = 0;
    catchupsum(s);
    if (st.logday < clockday(now)) rollnow(s, now);
}

void rollover(Session &s, std::int64_t now) {
    ProgState &st = s.state;
    st.savelog = false;
    if (!st.sumpending.empty() && nowsec() - st.msumtry > s.settings.qtime) trypending(s);
    if (!rolldue(st.logday, now)) {
        st.rollwait = 0;
        return;
    }
    // An answer still arriving is finished first, in the log it began in.
    std::int64_t ms = nowms();
    if (st.rollwait == 0) st.rollwait = ms;
    if (ms - devicequiet(s) < rollquietms && ms - st.rollwait < rollwaitmax) return;
    st.rollwait = 0;
    rollnow(s, now);
}

bool rollwaiting(const Session &s) {
    return s.state.rollwait != 0;
}

std::int64_t devicequiet(const Session &s) {
    return std::max(s.state.lastio, lastreceived());
}
