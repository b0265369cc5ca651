/*
 * Brings a device's day rows up to date with its daily logs and turns them into the ledger's text
 * and back. keepledger answers from the shelf in memory or passes to checkledger, which compares
 * the stored rows with the logs present, has deriveday count what differs and writes the result
 * with writeatomic. readledgersums takes a shorter path: when the state line still matches, the
 * sums in front of the rows are enough. Days have to be worked through oldest first, because the
 * last record of one day is the starting point of the next.
 */
#include "api/ledger.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "api/activelog.h"
#include "api/apicache.h"
#include "api/apidays.h"
#include "common/rollday.h"
#include "common/writeall.h"

namespace {

// Both statusof and parseledger compare this line exactly. A file that begins otherwise yields no
// state and no rows, so changing the text drops the stored rows of days whose logs are gone, which
// cannot be counted again.
constexpr char header[] = "varlmon ledger 1\n";
constexpr char ledgername[] = "ledger";

// The state of the device's log directory and settings that the rows were checked
// against: "logs=INODE:MTIME settings=BANDWIDTH/QTIME".  A file, a variant or a deletion
// in the directory changes its modification time.
std::string logstate(const Device &d) {
    struct stat st {};
    // An empty result means the directory could not be examined; checkledger and readsums both
    // refuse to take it as a match.
    if (stat(d.logdir.c_str(), &st) != 0) return "";
    return "logs=" + std::to_string(st.st_ino) + ":" +
           std::to_string(std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec) +
           " settings=" + std::to_string(d.settings.bandwidth) + "/" +
           std::to_string(d.settings.qtime);
}

// Gives "BANDWIDTH/QTIME/VARIANT:SIZE:MTIME", with a comma before a second log of the day. It must
// hold no space, since parseline splits a row at spaces, and the order of day.logs is part of it.
std::string daykey(const Device &d, const LogDay &day) {
    std::string key = std::to_string(d.settings.bandwidth) + "/" + std::to_string(d.settings.qtime);
    char sep = '/';
    for (const DayLog &l : day.logs) {
        key += sep;
        key += std::to_string(l.variant) + ":" + std::to_string(l.size) + ":" +
               std::to_string(l.mtime);
        sep = ',';
    }
    return key;
}

// The record before the day goes to DayCount for the interval that crosses into the day, and its
// real time goes to eachrecordof; noreal stands in when there is no such record.
DayRow countday(const Device &d, const LogDay &day, const LedgerRecord &before) {
    DayCount count(day.day, before, d.settings.bandwidth, d.settings.qtime);
    eachrecordof(d, lognames(day), before.has ? before.real : noreal,
                 [&](const ApiRecord &r) { count.add(r); });
    return count.finish();
}

// A persistent plovapi keeps a day counted from its daily logs with the keys of those
// logs and the record before the day: a site without a ledger file counts each day once,
// not on every request.  A log past the scan bound is counted afresh each time.
CacheShelf<DayRow> dayscache("days of the daily logs");

// The row's key is built from the sizes and times in the listing, which was taken before the
// counting. A log that changes while it is counted therefore no longer matches its row at the next
// check.
DayRow deriveday(const Device &d, const LogDay &day, const LedgerRecord &before) {
    if (!caching()) {
        DayRow row = countday(d, day, before);
        row.key = daykey(d, day);
        return row;
    }
    // Time and keys are taken before the logs are read, so they cannot describe a newer state than
    // the one counted.
    const std::int64_t readstart = cachenow();
    std::string names;
    std::vector<FileKey> keys;
    for (const DayLog &l : day.logs) {
        names += d.path(l.name) + '\n';
        keys.push_back(pathkey(d.path(l.name)));
    }
    // The record before the day belongs in the id: the same logs after a different record give a
    // different first interval, hence a different row.
    const std::string id = resultid(names, {d.settings.bandwidth, d.settings.qtime, before.has,
                                            before.marker, before.real, before.rx, before.tx});
    auto kept = dayscache.find(id, keys);
    DayRow row = kept ? *kept : countday(d, day, before);
    row.key = daykey(d, day);
    if (kept) return row;
    // The keys are taken a second time after the counting. If a log was altered in between, the
    // two lists differ and the row is returned but not kept.
    std::vector<FileKey> after;
    bool bounded = true;
    for (const DayLog &l : day.logs) {
        after.push_back(pathkey(d.path(l.name)));
        bounded = bounded && after.back().size <= logscanbound;
    }
    if (bounded && after == keys)
        dayscache.keep(id, keys, readstart, std::make_shared<const DayRow>(row));
    return row;
}

// Two absent records are equal whatever their other fields hold; otherwise all four values must
// agree.
bool samerecord(const LedgerRecord &a, const LedgerRecord &b) {
    if (a.has != b.has) return false;
    return !a.has || (a.marker == b.marker && a.real == b.real && a.rx == b.rx && a.tx == b.tx);
}

// --- the text form ---

std::string isodate(std::int64_t day) {
    // The day is a count from 1970-01-01, so 0 gives "1970-01-01" and 19783 gives "2024-03-01".
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()));
    return text;
}

// Sets day only on success. The fixed width keeps the text identical when it is written back by
// isodate.
bool readisodate(std::string_view s, std::int64_t &day) {
    int y = 0;
    unsigned m = 0, dd = 0;
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    auto num = [&](std::size_t at, std::size_t n, auto &v) {
        auto r = std::from_chars(s.data() + at, s.data() + at + n, v);
        // All n characters must be used up: "3x" as a month stops after one character and is
        // refused.
        return r.ec == std::errc() && r.ptr == s.data() + at + n;
    };
    if (!num(0, 4, y) || !num(5, 2, m) || !num(8, 2, dd)) return false;
    const std::chrono::year_month_day ymd{std::chrono::year{y}, std::chrono::month{m},
                                          std::chrono::day{dd}};
    // Refuses dates that are well formed but not in the calendar, such as 2023-02-29.
    if (!ymd.ok()) return false;
    day = std::chrono::sys_days{ymd}.time_since_epoch().count();
    return true;
}

// Writes "-" for no record, otherwise MARKER:REAL:RX:TX, without spaces so that it stays one value
// of the row.
void putrecord(std::string &o, const LedgerRecord &r) {
    if (!r.has) {
        o += '-';
        return;
    }
    o += std::to_string(r.marker) + ":" + std::to_string(r.real) + ":" + std::to_string(r.rx) +
         ":" + std::to_string(r.tx);
}

// The whole of s must be the number. Empty text, trailing characters, a leading space and a value
// too large for T fail, as does a minus sign when T is unsigned.
template <class T> bool readnumber(std::string_view s, T &v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool readrecord(std::string_view s, LedgerRecord &r) {
    r = LedgerRecord{};
    if (s == "-") return true;
    std::string_view part[4];
    for (int i = 0; i < 4; ++i) {
        // The fourth part takes whatever remains. "1:2:3" fails here for want of a colon, while
        // "1:2:3:4:5" fails below because "4:5" is not a number.
        std::size_t colon = i < 3 ? s.find(':') : s.size();
        if (colon == std::string_view::npos) return false;
        part[i] = s.substr(0, colon);
        s.remove_prefix(i < 3 ? colon + 1 : colon);
    }
    r.has = readnumber(part[0], r.marker) && readnumber(part[1], r.real) &&
            readnumber(part[2], r.rx) && readnumber(part[3], r.tx);
    // After a failure r.has is false, though some of the other fields may already be filled.
    return r.has;
}

void putshare(std::string &o, bool has, double v) {
    if (!has) {
        o += '-';
        return;
    }
    char text[64];
    // Seventeen significant digits bring back the same double, so a row that is read and written
    // again gives the same text, and checkledger can tell an unchanged file by comparing.
    std::snprintf(text, sizeof text, "%.17g", v);
    o += text;
}

bool readshare(std::string_view s, double &v) {
    // A dash leaves v as it was; parseline checks separately that a dash is allowed there.
    if (s == "-") return true;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// One line of the text: the fields in their order.
constexpr const char *fields[] = {"day",    "key",    "records", "intervals", "gaps",   "over",
                                  "rx",     "tx",     "seconds", "first",     "before", "last",
                                  "rxpeak", "txpeak", "rxp95",   "txp95"};
// The order of fields, the value indexes in parseline and the order of output in ledgertext are
// one format; a change to one needs the same change in the others.
constexpr std::size_t nfields = sizeof fields / sizeof fields[0];

// Reads strictly: the names must stand in the order of fields, with one space between them. On
// false the row may be partly filled and must not be used.
bool parseline(std::string_view line, DayRow &row) {
    std::string_view value[nfields];
    for (std::size_t i = 0; i < nfields; ++i) {
        std::size_t space = line.find(' ');
        std::string_view tok = line.substr(0, space);
        std::size_t eq = tok.find('=');
        if (eq == std::string_view::npos || tok.substr(0, eq) != fields[i]) return false;
        value[i] = tok.substr(eq + 1);
        // After the last token the rest becomes empty, so a line with too few fields fails at the
        // next name.
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    if (!line.empty()) return false;
    row = DayRow{};
    row.key = std::string(value[1]);
    // rxpeak decides for the four shares together: the loop below wants either four numbers or
    // four dashes, and a mixture is refused.
    bool peaks = value[12] != "-";
    row.haspeak = peaks;
    bool good = readisodate(value[0], row.day) && !row.key.empty() &&
                readnumber(value[2], row.records) && readnumber(value[3], row.intervals) &&
                readnumber(value[4], row.gaps) && readnumber(value[5], row.over) &&
                readnumber(value[6], row.rx) && readnumber(value[7], row.tx) &&
                readnumber(value[8], row.seconds) && readnumber(value[9], row.first) &&
                readrecord(value[10], row.before) && readrecord(value[11], row.last);
    for (int i = 12; i < 16 && good; ++i)
        good = (value[i] == "-") != peaks && readshare(value[i], i == 12   ? row.rxpeak
                                                                 : i == 13 ? row.txpeak
                                                                 : i == 14 ? row.rxp95
                                                                           : row.txp95);
    // A row has a last record exactly when it counted records; anything else is taken as damaged,
    // and checkledger counts that day again if its logs are there.
    return good && row.last.has == (row.records > 0);
}

bool readfile(const std::string &path, std::string &text) {
    File f = openlog(path);
    if (!f) return false;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f.get())) > 0;)
        text.append(buf, n);
    return true;
}

// text into path by a temporary file in its folder and a rename; false when it cannot.
bool writeatomic(const std::string &path, const std::string &text) {
    std::string folder = path.substr(0, path.rfind('/'));
    // Makes just the last folder of the path, the device's own; a folder that already exists is no
    // failure.
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
    // The temporary file stands beside the target because a rename replaces a file in one step
    // only within one file system.
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    // mkstemp creates the file readable by its owner alone, hence the fchmod. fsync comes before
    // the rename so that the ledger's name does not come to point at data that has not reached the
    // disk.
    bool good = fchmod(fd, 0644) == 0 && writeall(fd, text.data(), text.size()) && fsync(fd) == 0;
    // close stands first so that the descriptor is released even after an earlier failure; its own
    // error also counts.
    good = close(fd) == 0 && good;
    if (good && std::rename(tmp.c_str(), path.c_str()) == 0) return true;
    unlink(tmp.c_str());
    return false;
}

// The state line's text of a ledger text ("" when it has none).
std::string_view statusof(std::string_view text) {
    // One is subtracted because sizeof counts the terminating null, which the file does not hold.
    if (text.compare(0, sizeof header - 1, header) != 0) return "";
    text.remove_prefix(sizeof header - 1);
    if (text.substr(0, 6) != "state ") return "";
    const std::size_t nl = text.find('\n');
    // Without the newline the line may be cut short, so it counts as no state.
    return nl == std::string_view::npos ? "" : text.substr(6, nl - 6);
}

// Parses one sum line as ledgertext writes it; month selects both the first name expected and the
// form of the period.
bool readsum(std::string_view line, PeriodSum &p, bool month) {
    std::string_view value[5];
    static constexpr const char *names[2][5] = {{"year", "rx", "tx", "seconds", "days"},
                                                {"month", "rx", "tx", "seconds", "days"}};
    for (int i = 0; i < 5; ++i) {
        const std::size_t space = line.find(' ');
        const std::string_view tok = line.substr(0, space);
        const std::size_t eq = tok.find('=');
        if (eq == std::string_view::npos || tok.substr(0, eq) != names[month][i]) return false;
        value[i] = tok.substr(eq + 1);
        line = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    }
    std::int64_t y = 0, m = 1;
    bool good = month ? value[0].size() == 7 && readnumber(value[0].substr(0, 4), y) &&
                            readnumber(value[0].substr(5), m)
                      : readnumber(value[0], y);
    // Months are numbered through the years so that consecutive ones differ by one: "2024-03"
    // gives 2024 * 12 + 3 - 1 = 24290.
    p.period = month ? y * 12 + m - 1 : y;
    return good && readnumber(value[1], p.rx) && readnumber(value[2], p.tx) &&
           readnumber(value[3], p.seconds) && readnumber(value[4], p.days);
}

// A persistent plovapi keeps what a ledger file that is up to date gives (its sums, its
// rows) with the keys of the file and of the log directory (apicache.h): the same file
// checked against the same directory and settings gives the same answer.
CacheShelf<LedgerSums> sumscache("ledger sums");
// Apart from sumscache, so that a request for the sums alone need not parse and hold the rows.
CacheShelf<std::vector<DayRow>> rowscache("ledger rows");

// The directory is in the keys beside the file, because a new or deleted log makes the ledger out
// of date while the file itself stays the same.
std::vector<FileKey> ledgerkeys(const Device &d, const std::string &file) {
    if (!caching()) return {};
    return {pathkey(file), pathkey(d.logdir)};
}

// The settings are in the id because a changed bandwidth or qtime makes the same file out of date.
std::string ledgerid(const Device &d, const std::string &file) {
    return resultid(file, {d.settings.bandwidth, d.settings.qtime});
}

} // namespace

// Needs the rows oldest first: a new sum begins whenever the period differs from the latest one in
// the list, so unsorted rows would give the same month twice.
LedgerSums sumsof(const std::vector<DayRow> &rows) {
    LedgerSums s;
    for (const DayRow &r : rows) {
        if (!r.hasdata()) continue;
        const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{r.day}}};
        const std::int64_t y = int(ymd.year()), m = y * 12 + (unsigned(ymd.month()) - 1);
        for (auto [list, period] : {std::pair{&s.years, y}, std::pair{&s.months, m}}) {
            if (list->empty() || list->back().period != period) list->push_back({period});
            PeriodSum &p = list->back();
            p.rx += r.rx;
            p.tx += r.tx;
            p.seconds += r.seconds;
            ++p.days;
        }
        // The rows ascend, so the last assignment leaves the newest day that has a record.
        if (r.last.has) s.lastday = {true, r.day, r.last};
    }
    return s;
}

namespace {

// Relies on the order in which ledgertext writes: state, years, months, then the newest line,
// which ends the reading. On false, sums may hold part of the answer.
bool readsums(const Device &d, const std::string &file, LedgerSums &sums) {
    File f = openlog(file);
    if (!f) return false;
    // The state and the sums stand before the first day's row: 18 lines for a year.
    std::string text;
    char buf[16384];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f.get())) > 0;) {
        text.append(buf, n);
        // The newline in the pattern keeps the "newest day=" line from matching. A ledger without
        // rows is read to its end.
        if (text.find("\nday=") != std::string::npos) break;
    }
    const std::string state = logstate(d);
    // The state is checked before any sum is read: sums checked against another directory state or
    // other settings are of no use.
    if (state.empty() || statusof(text) != state) return false;
    sums = LedgerSums{};
    std::string_view rest(text);
    rest.remove_prefix(rest.find('\n') + 1); // the first line
    rest.remove_prefix(rest.find('\n') + 1); // the state
    while (true) {
        const std::size_t nl = rest.find('\n');
        // The text ran out before the newest line, so the file is incomplete.
        if (nl == std::string_view::npos) return false;
        const std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl + 1);
        PeriodSum p;
        if (line.substr(0, 5) == "year=") {
            if (!readsum(line, p, false)) return false;
            sums.years.push_back(p);
        } else if (line.substr(0, 6) == "month=") {
            if (!readsum(line, p, true)) return false;
            sums.months.push_back(p);
        } else if (line.substr(0, 11) == "newest day=") {
            const std::size_t sp = line.find(' ', 11);
            if (sp == std::string_view::npos || line.substr(sp, 6) != " last=") return false;
            const std::string_view day = line.substr(11, sp - 11);
            // No day has a last record; lastday keeps has as false from the reset above.
            if (day == "-") return true;
            sums.lastday.has = readisodate(day, sums.lastday.day) &&
                               readrecord(line.substr(sp + 6), sums.lastday.last) &&
                               sums.lastday.last.has;
            return sums.lastday.has;
        } else {
            return false;
        }
    }
}

} // namespace

bool readledgersums(const Device &d, const std::string &file, LedgerSums &sums) {
    if (file.empty()) return false;
    const std::int64_t readstart = caching() ? cachenow() : 0;
    // Taken before the file is read. If another request renames a new ledger into place meanwhile,
    // the sums are kept under the older key and are not found for the new file.
    const std::vector<FileKey> keys = ledgerkeys(d, file);
    if (auto kept = sumscache.find(ledgerid(d, file), keys)) {
        sums = *kept;
        return true;
    }
    if (!readsums(d, file, sums)) return false;
    sumscache.keep(ledgerid(d, file), keys, readstart, std::make_shared<const LedgerSums>(sums));
    return true;
}

std::string ledgerpath(const ApiSite &site, const std::string &label) {
    if (site.cachedir.empty()) return "";
    // Nothing is put between cachedir and label, so cachedir has to end with its own slash.
    return site.cachedir + label + "/" + ledgername;
}

// The sums are computed from the rows on each call, so the two cannot disagree within one text.
// The same rows and state give the same text, which checkledger relies on.
std::string ledgertext(const std::vector<DayRow> &rows, const std::string &state) {
    std::string o = header;
    o += "state " + state + "\n";
    const LedgerSums sums = sumsof(rows);
    auto sumline = [&](const char *kind, const std::string &period, const PeriodSum &p) {
        o += std::string(kind) + "=" + period + " rx=" + std::to_string(p.rx) +
             " tx=" + std::to_string(p.tx) + " seconds=" + std::to_string(p.seconds) +
             " days=" + std::to_string(p.days) + "\n";
    };
    for (const PeriodSum &p : sums.years) {
        char text[16];
        std::snprintf(text, sizeof text, "%04d", int(p.period));
        sumline("year", text, p);
    }
    for (const PeriodSum &p : sums.months) {
        char text[16];
        // The reverse of the numbering in readsum: 24290 / 12 is 2024 and 24290 % 12 is 2, which
        // gives "2024-03".
        std::snprintf(text, sizeof text, "%04d-%02d", int(p.period / 12), int(p.period % 12) + 1);
        sumline("month", text, p);
    }
    o += "newest day=" + (sums.lastday.has ? isodate(sums.lastday.day) : std::string("-")) +
         " last=";
    putrecord(o, sums.lastday.has ? sums.lastday.last : LedgerRecord{});
    o += "\n";
    for (const DayRow &r : rows) {
        o += "day=" + isodate(r.day) + " key=" + r.key;
        o += " records=" + std::to_string(r.records) + " intervals=" + std::to_string(r.intervals) +
             " gaps=" + std::to_string(r.gaps) + " over=" + std::to_string(r.over);
        o += " rx=" + std::to_string(r.rx) + " tx=" + std::to_string(r.tx) +
             " seconds=" + std::to_string(r.seconds) + " first=" + std::to_string(r.first);
        o += " before=";
        putrecord(o, r.before);
        o += " last=";
        putrecord(o, r.last);
        o += " rxpeak=";
        putshare(o, r.haspeak, r.rxpeak);
        o += " txpeak=";
        putshare(o, r.haspeak, r.txpeak);
        o += " rxp95=";
        putshare(o, r.haspeak, r.rxp95);
        o += " txp95=";
        putshare(o, r.haspeak, r.txp95);
        o += '\n';
    }
    return o;
}

std::vector<DayRow> parseledger(const std::string &text, bool *whole) {
    std::vector<DayRow> rows;
    if (whole != nullptr) *whole = false;
    if (text.compare(0, sizeof header - 1, header) != 0) return rows;
    // The header matched, so text is not empty and back() is valid. A missing final newline means
    // that the last line was cut.
    bool good = text.back() == '\n';
    std::string_view rest(text);
    rest.remove_prefix(sizeof header - 1);
    while (!rest.empty()) {
        std::size_t nl = rest.find('\n');
        if (nl == std::string_view::npos) break; // a line cut short
        const std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl + 1);
        if (line.substr(0, 4) != "day=") continue; // the state and the sums, derived
        DayRow row;
        // Days must strictly ascend. Of the days 5, 7, 6 the last is refused and whole becomes
        // false; of two rows for one day the first stays.
        if (parseline(line, row) && (rows.empty() || rows.back().day < row.day)) {
            rows.push_back(row);
        } else {
            good = false;
        }
    }
    if (whole != nullptr) *whole = good;
    return rows;
}

namespace {

// The rows of keepledger, from the file and the logs.
std::vector<DayRow> checkledger(const Device &d, const std::string &file, bool rebuild,
                                LedgerFile &st) {
    // Taken before the directory is read: a log added meanwhile changes it again.
    const std::string dirstate = logstate(d);
    std::map<std::int64_t, DayRow> stored;
    std::string text;
    if (!file.empty() && readfile(file, text)) {
        // The short way: with the same directory and settings as at the last check, the rows are
        // taken without listing or examining the logs.
        if (!rebuild && !dirstate.empty() && statusof(text) == dirstate) {
            bool whole = false;
            std::vector<DayRow> rows = parseledger(text, &whole);
            // A file with a damaged line falls through to the full check, where its readable rows
            // are still used.
            if (whole) {
                st = LedgerFile::unchanged;
                return rows;
            }
        }
        for (DayRow &r : parseledger(text))
            stored[r.day] = std::move(r);
    }
    // Holds pointers into days, which must therefore stay unchanged and outlive this map.
    std::map<std::int64_t, const LogDay *> present;
    const std::vector<LogDay> days = logdays(d);
    for (const LogDay &day : days)
        present[day.day] = &day;
    // The union of days with a row and days with logs. Being a map it runs in ascending order,
    // which the passing on of before, the sums and parseledger all need.
    std::map<std::int64_t, bool> all;
    for (const auto &[day, row] : stored)
        all[day] = true;
    for (const auto &[day, logs] : present)
        all[day] = true;

    std::vector<DayRow> rows;
    rows.reserve(all.size());
    LedgerRecord before; // the last record of the days before
    for (const auto &[day, unused] : all) {
        auto s = stored.find(day);
        auto p = present.find(day);
        // A day without logs is in the union because of its stored row, so s is valid here.
        if (p == present.end()) {
            rows.push_back(s->second); // its logs are gone: the row stays
        } else if (!rebuild && s != stored.end() && s->second.key == daykey(d, *p->second) &&
                   samerecord(s->second.before, before)) {
            rows.push_back(s->second);
        } else {
            rows.push_back(deriveday(d, *p->second, before));
        }
        // A day without records leaves before as it is, so the next day continues from an older
        // one. When a recount changes a day's last record, the following day fails samerecord and
        // is counted again too, and so on until a last record comes out as before.
        if (rows.back().last.has) before = rows.back().last;
    }
    if (!file.empty()) {
        // The state goes into the text, so a changed directory causes a write even when the rows
        // came out the same; the next request can then take the short way.
        const std::string now = ledgertext(rows, dirstate);
        st = now == text              ? LedgerFile::unchanged
             : writeatomic(file, now) ? LedgerFile::written
                                      : LedgerFile::failed;
    }
    return rows;
}

} // namespace

std::vector<DayRow> keepledger(const Device &d, const std::string &file, bool rebuild,
                               LedgerFile *state) {
    // Takes the outcome when the caller did not ask for it, so the code below can set st without a
    // test.
    LedgerFile dummy;
    LedgerFile &st = state != nullptr ? *state : dummy;
    st = LedgerFile::none;
    // With no file there is nothing to key the shelf on, and a rebuild must not be answered from
    // rows kept earlier.
    if (file.empty() || rebuild) return checkledger(d, file, rebuild, st);
    const std::int64_t readstart = caching() ? cachenow() : 0;
    const std::vector<FileKey> keys = ledgerkeys(d, file);
    // Only rows of a ledger found unchanged are put on this shelf, so a hit can report that state.
    if (auto kept = rowscache.find(ledgerid(d, file), keys)) {
        st = LedgerFile::unchanged;
        return *kept;
    }
    std::vector<DayRow> rows = checkledger(d, file, rebuild, st);
    // A file written now is read afresh by the next request (its key is not the one taken).
    if (st == LedgerFile::unchanged)
        rowscache.keep(ledgerid(d, file), keys, readstart,
                       std::make_shared<const std::vector<DayRow>>(rows));
    return rows;
}

namespace {

// The active log's day; before(day) gives the last record of the days before that day.
template <class F> DayRow countactive(const Device &d, F &&before) {
    // A persistent process leaves the counting to activelogday, with the same before callback; the
    // rest of this function reads the log from its start.
    if (caching())
        return activelogday(d.path(d.settings.logname), d.settings.bandwidth, d.settings.qtime,
                            before);
    ApiRecord first;
    File f = openlog(d.path(d.settings.logname));
    // A log that is missing or has no record yet gives an empty row, and before is not called.
    if (!f || !firstrecord(f.get(), first)) return DayRow{};
    f.close();
    // The log's first record fixes the day, and the day has to be known before the record to
    // continue from can be looked up.
    const std::int64_t day = clockday(first.rec.time);
    const LedgerRecord from = before(day);
    DayCount count(day, from, d.settings.bandwidth, d.settings.qtime);
    eachrecordof(d, {d.settings.logname}, from.has ? from.real : noreal,
                 [&](const ApiRecord &r) { count.add(r); });
    return count.finish();
}

} // namespace

// Runs through the rows oldest first, so the latest match is the one that remains; rows of days
// after the log's own are passed over.
DayRow activeday(const Device &d, const std::vector<DayRow> &rows) {
    return countactive(d, [&](std::int64_t day) {
        LedgerRecord before;
        // The rows of that day too: a terminal restarted during the day left its earlier
        // logs of the day as daily logs, and the active log goes on after them.
        for (const DayRow &r : rows)
            if (r.day <= day && r.last.has) before = r.last;
        return before;
    });
}

DayRow activeday(const Device &d, const LedgerSums &sums, bool &needrows) {
    needrows = false;
    return countactive(d, [&](std::int64_t day) {
        // The sums keep just the newest last record. If the log began on day 100 and the newest
        // row is day 101, that record is too late to be the one before, and an earlier one is
        // found only in the rows. The row returned then is provisional, so needrows has to be
        // checked first.
        if (sums.lastday.has && sums.lastday.day >= day) needrows = true;
        return sums.lastday.has ? sums.lastday.last : LedgerRecord{};
    });
}
