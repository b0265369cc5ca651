// The views of the JSON interface (see plovapi.h) and the dispatch of a request to them,
// to the totals (totals.h), the fleet (fleet.h) or to the metrics (apimetrics.h).  Each view here
// reads what it shows straight from the logs through apilog and apidays and writes its answer with
// the JSON writer (apijson.h); the polls go through a table (apitable.h), as JSON or CSV.
#include <algorithm>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <vector>

#include "api/apianswer.h"
#include "api/apicache.h"
#include "api/apidays.h"
#include "api/apidevice.h"
#include "api/apijson.h"
#include "api/apilog.h"
#include "api/apimetrics.h"
#include "api/apiquery.h"
#include "api/apitable.h"
#include "api/fleet.h"
#include "api/ledger.h"
#include "api/plovapi.h"
#include "api/totals.h"
#include "common/counter.h"
#include "common/rollday.h"

namespace {

// The device a request names, or the only one (or "default" among several).
bool choosedevice(const ApiSite &site, const ApiQuery &q, Device &d, Answer &err) {
    std::string label;
    if (q.has("device")) {
        label = q.get("device", "");
        if (!gooddevicelabel(label)) {
            err = failure(400, "bad device label");
            return false;
        }
    } else {
        std::vector<std::string> all = listdevices(site);
        if (all.size() == 1) {
            label = all.front();
        } else if (std::find(all.begin(), all.end(), "default") != all.end()) {
            label = "default";
        } else {
            err = failure(404, all.empty() ? "no device" : "several devices: name one");
            return false;
        }
    }
    if (!loaddevice(site, label, d)) {
        err = hiddendevice(site, label) ? failure(403, "the device's settings cannot be read")
                                        : failure(404, "no such device");
        return false;
    }
    return true;
}

void devicehead(std::string &o, const Device &d) {
    o += '{';
    jsonkey(o, "device");
    jsonstring(o, d.name);
}

void qtimeband(std::string &o, const Device &d) {
    jsonkey(o, "qtime");
    jsonint(o, d.settings.qtime);
    jsonkey(o, "bandwidth");
    jsonint(o, d.settings.bandwidth);
}

Answer viewdevices(const ApiSite &site) {
    Answer a;
    std::string &o = a.body;
    o = "{\"devices\":[";
    for (const std::string &name : listdevices(site)) {
        jsonitem(o);
        o += "{\"name\":";
        jsonstring(o, name);
        o += ",\"report\":";
        jsonstring(o, reportaddress(site, name));
        o += '}';
    }
    o += "]}";
    return a;
}

Answer viewsettings(const ApiSite &site, const Device &d) {
    Answer a;
    std::string &o = a.body;
    devicehead(o, d);
    jsonkey(o, "port");
    if (d.hasport) {
        jsonstring(o, d.port);
    } else {
        o += "null";
    }
    qtimeband(o, d);
    jsonkey(o, "report");
    jsonstring(o, reportaddress(site, d.name));
    o += '}';
    return a;
}

// The first and the last record of a log.
struct LogEnds {
    ApiRecord first, last[1];
    bool hasfirst = false;
    int haslast = 0;
};
CacheShelf<LogEnds> endscache("first and last records");

// First and last record of a log as {"first":T,"last":T} members; false when the log is
// past the scan bound.
bool firstlast(std::string &o, const std::string &path) {
    std::shared_ptr<const LogEnds> ends = std::make_shared<const LogEnds>();
    File f = openlog(path);
    if (f)
        ends = keptfile(endscache, f, resultid(path), [&] {
            LogEnds e;
            e.hasfirst = firstrecord(f.get(), e.first);
            if (e.hasfirst) e.haslast = lastrecords(f.get(), e.last, 1, e.first.real);
            return e;
        });
    if (overbound(f)) return false;
    jsonkey(o, "first");
    jsontime(o, ends->hasfirst ? &ends->first : nullptr);
    jsonkey(o, "last");
    jsontime(o, ends->haslast == 1 ? &ends->last[0] : nullptr);
    return true;
}

struct DailyLog {
    std::int64_t day;
    std::string name;
    bool operator<(const DailyLog &b) const { return day != b.day ? day < b.day : name < b.name; }
};

std::vector<DailyLog> dailylogs(const Device &d) {
    std::vector<DailyLog> logs;
    DIR *dir = opendir(d.logdir.c_str());
    if (dir == nullptr) return logs;
    while (dirent *e = readdir(dir)) {
        std::string full = e->d_name;
        if (full.compare(0, d.prefix.size(), d.prefix) != 0) continue;
        std::string name = full.substr(d.prefix.size());
        DailyLog l{0, name};
        if (!dailylogday(name, l.day) || checklogname(d, name) != LogName::good) continue;
        logs.push_back(l);
    }
    closedir(dir);
    std::sort(logs.begin(), logs.end());
    return logs;
}

// The sum file's records, each with the day it counts for.
struct SumRecord {
    ApiRecord r;
    std::int64_t day;
};

CacheShelf<std::vector<SumRecord>> sumcache("sum file records");

// The records of the sum file (none when it cannot be opened); nullptr when it is past
// the scan bound.
std::shared_ptr<const std::vector<SumRecord>> sumrecords(const Device &d) {
    const std::string path = d.path(d.settings.sumname);
    File f = openlog(path);
    auto out = std::make_shared<const std::vector<SumRecord>>();
    if (f)
        out = keptfile(sumcache, f, resultid(path), [&] {
            std::vector<SumRecord> recs;
            eachrecord(f.get(), [&](const ApiRecord &r) {
                recs.push_back(SumRecord{r, sumrecordday(r.rec.time)});
            });
            return recs;
        });
    return overbound(f) ? nullptr : out;
}

Answer viewdays(const Device &d) {
    Answer a;
    std::string &o = a.body;
    devicehead(o, d);
    jsonkey(o, "active");
    o += "{\"file\":";
    jsonstring(o, d.settings.logname);
    if (!firstlast(o, d.path(d.settings.logname))) return toolarge(d.settings.logname);
    o += '}';
    jsonkey(o, "daily");
    o += '[';
    for (const DailyLog &l : dailylogs(d)) {
        jsonitem(o);
        o += "{\"file\":";
        jsonstring(o, l.name);
        o += ",\"date\":";
        jsonstring(o, datetext(l.day));
        if (!firstlast(o, d.path(l.name))) return toolarge(l.name);
        o += '}';
    }
    o += ']';
    jsonkey(o, "sum");
    o += '[';
    std::vector<std::int64_t> days;
    auto sums = sumrecords(d);
    if (sums == nullptr) return toolarge(d.settings.sumname);
    for (const SumRecord &s : *sums)
        days.push_back(s.day);
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    for (std::int64_t day : days) {
        jsonitem(o);
        o += "{\"date\":";
        jsonstring(o, datetext(day));
        o += '}';
    }
    o += "]}";
    return a;
}

// Max, average and current share of one direction over the intervals of a log.
struct Figures {
    bool hasmax = false, hascurrent = false;
    double max = 0, current = 0;
    std::uint64_t bytes = 0; // of the intervals that are no gap and not over
    std::int64_t seconds = 0;
};

void figure(std::string &o, const char *key, const Figures &f, std::int32_t bandwidth) {
    double avg = 0;
    bool hasavg = f.seconds > 0 && shareof(f.bytes, f.seconds, bandwidth, avg);
    jsonkey(o, key);
    o += "{\"max\":";
    jsonpct(o, f.hasmax, f.max);
    o += ",\"avg\":";
    jsonpct(o, hasavg, avg);
    o += ",\"current\":";
    jsonpct(o, f.hascurrent, f.current);
    o += '}';
}

void addfigure(Figures &f, std::uint32_t bytes, const ApiInterval &iv, bool has, double pct) {
    f.hascurrent = has;
    f.current = pct;
    if (!has) return;
    if (!f.hasmax || pct > f.max) f.max = pct;
    f.hasmax = true;
    f.bytes += bytes;
    f.seconds += iv.seconds;
}

// The log a request names ("active": the statistics log), as its file name; an error
// answer in err when the name is bad or no such log is there.
bool chooselog(const Device &d, const std::string &log, std::string &file, Answer &err) {
    file = log == "active" ? d.settings.logname : log;
    if (log != "active") {
        LogName check = checklogname(d, log);
        if (check == LogName::bad) err = failure(400, "bad log file name");
        if (check == LogName::missing) err = failure(404, "no such log file");
        if (check != LogName::good) return false;
    }
    return true;
}

// The polls of a log: one entry for each interval, and the figures over them.
struct PollList {
    Table items;
    Figures rx, tx;
    bool hasrecord = false;
    ApiRecord first;
    ApiRecord prev;
    PollList() {
        items.fields = {"time",    "marker",  "seconds", "rx",  "tx",
                        "rxshare", "txshare", "gap",     "over"};
    }
};

std::string cellof(std::int64_t v) {
    std::string s;
    jsonint(s, v);
    return s;
}

void pollitem(const ApiRecord &r, const ApiInterval &iv, std::int32_t bw, PollList &list) {
    double rxpct = 0, txpct = 0;
    bool counted = !iv.gap && !iv.over;
    bool rxhas = counted && shareof(iv.rx, iv.seconds, bw, rxpct);
    bool txhas = counted && shareof(iv.tx, iv.seconds, bw, txpct);
    std::vector<std::string> &c = list.items.cells;
    c.push_back(cellof(r.real));
    c.push_back(cellof(r.rec.time));
    c.push_back(cellof(iv.seconds));
    c.push_back(cellof(iv.rx));
    c.push_back(cellof(iv.tx));
    std::string pct;
    jsonpct(pct, rxhas, rxpct);
    c.push_back(pct);
    pct.clear();
    jsonpct(pct, txhas, txpct);
    c.push_back(pct);
    c.push_back(iv.gap ? "true" : "false");
    c.push_back(iv.over ? "true" : "false");
    addfigure(list.rx, iv.rx, iv, rxhas, rxpct);
    addfigure(list.tx, iv.tx, iv, txhas, txpct);
}

// Adds one record to the list: the interval from the record before, when there is one.
void addpoll(PollList &list, const ApiRecord &r, std::int32_t bw, std::int32_t qtime) {
    if (!list.hasrecord) {
        list.first = r;
    } else {
        pollitem(r, intervalof(list.prev, r, bw, qtime), bw, list);
    }
    list.prev = r;
    list.hasrecord = true;
}

CacheShelf<PollList> pollcache("polls of a log");

// The last record of the logs before day (daily logs of earlier days, newest first);
// false when there is none.
bool recordbefore(const Device &d, const std::vector<LogDay> &days, std::int64_t day,
                  ApiRecord &r) {
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        if (it->day >= day) continue;
        for (auto l = it->logs.rbegin(); l != it->logs.rend(); ++l)
            if (File f = openlog(d.path(l->name)))
                if (lastrecords(f.get(), &r, 1) == 1) return true;
    }
    return false;
}

// date=dd/mm/yyyy as a day number.
bool dateparam(const std::string &text, std::int64_t &day) {
    if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
    int dd = 0, mm = 0, yy = 0;
    for (std::size_t i : {0, 1, 3, 4, 6, 7, 8, 9}) {
        if (text[i] < '0' || text[i] > '9') return false;
        int v = text[i] - '0';
        if (i < 2)
            dd = dd * 10 + v;
        else if (i < 5)
            mm = mm * 10 + v;
        else
            yy = yy * 10 + v;
    }
    // The daily name of that date knows the calendar.
    return dailylogday(dailylogname(dd, mm, yy), day);
}

Answer pollsanswer(const Device &d, const ApiQuery &q, const std::string &file,
                   const std::string &date, const PollList &list) {
    Answer a;
    if (q.get("format", "json") == "csv") {
        a.csv = true;
        a.body = tablecsv(list.items);
        return a;
    }
    const std::int32_t bw = d.settings.bandwidth;
    std::string &o = a.body;
    o.reserve(list.items.cells.size() * 12 + 256);
    devicehead(o, d);
    jsonkey(o, "file");
    file.empty() ? void(o += "null") : jsonstring(o, file);
    jsonkey(o, "date");
    date.empty() ? void(o += "null") : jsonstring(o, date);
    qtimeband(o, d);
    jsonkey(o, "polls");
    tablejson(o, list.items);
    figure(o, "rx", list.rx, bw);
    figure(o, "tx", list.tx, bw);
    o += '}';
    return a;
}

// view=polls&date=dd/mm/yyyy: the day's logs, variants joined in order (and the active
// log when its first record is of that date), the crossing interval first.
Answer viewdaypolls(const ApiSite &site, const Device &d, const ApiQuery &q) {
    std::int64_t day = 0;
    if (!dateparam(q.get("date", ""), day)) return failure(400, "date must be dd/mm/yyyy");
    const std::vector<LogDay> days = logdays(d);
    std::vector<std::string> files;
    for (const LogDay &ld : days)
        if (ld.day == day) files = lognames(ld);
    ApiRecord activefirst;
    if (File f = openlog(d.path(d.settings.logname)))
        if (firstrecord(f.get(), activefirst) && clockday(activefirst.rec.time) == day)
            files.push_back(d.settings.logname);
    if (files.empty()) return failure(404, "no log of that date");
    PollList list;
    // The record before the day's first: the ledger's (which keeps it when the logs of
    // the days before are gone), else the last one of the logs of the days before.
    ApiRecord before;
    bool hasbefore = false;
    if (const std::string file = ledgerpath(site, d.name); !file.empty()) {
        for (const DayRow &r : keepledger(d, file))
            if (r.day < day && r.last.has) {
                before = apirecord(r.last);
                hasbefore = true;
            }
    } else {
        hasbefore = recordbefore(d, days, day, before);
    }
    const std::int32_t bw = d.settings.bandwidth, qtime = d.settings.qtime;
    if (hasbefore) addpoll(list, before, bw, qtime);
    eachrecordof(d, files, hasbefore ? before.real : noreal,
                 [&](const ApiRecord &r) { addpoll(list, r, bw, qtime); });
    return pollsanswer(d, q, files.front(), datetext(day), list);
}

Answer viewpolls(const ApiSite &site, const Device &d, const ApiQuery &q) {
    const std::string format = q.get("format", "json");
    if (format != "json" && format != "csv") return failure(400, "format must be json or csv");
    if (q.has("date")) {
        if (q.has("log")) return failure(400, "name a log or a date, not both");
        return viewdaypolls(site, d, q);
    }
    std::string log = q.get("log", "active"), file;
    Answer a;
    if (!chooselog(d, log, file, a)) return a;
    File f = openlog(d.path(file));
    if (overbound(f)) return toolarge(file);
    if (!f) return failure(404, "no such log file");
    const std::int32_t bw = d.settings.bandwidth, qtime = d.settings.qtime;
    auto kept = keptfile(pollcache, f, resultid(d.path(file), {bw, qtime}), [&] {
        PollList list;
        // About 9 cells for the 490 bytes of each record (up to a year of 120 s polls; a
        // larger answer grows as it goes).
        list.items.cells.reserve(std::size_t(std::min<std::int64_t>(f.size() / 55, 4 << 20)) + 16);
        eachrecord(f.get(), [&](const ApiRecord &r) { addpoll(list, r, bw, qtime); });
        return list;
    });
    if (overbound(f)) return toolarge(file);
    const PollList &list = *kept;
    std::string date;
    std::int64_t day = 0;
    if (log != "active" && dailylogday(log, day)) {
        date = datetext(day);
    } else if (list.hasrecord) {
        date = datetext(clockday(list.first.rec.time));
    }
    return pollsanswer(d, q, file, date, list);
}

// The days= parameter: 1 to 366, 31 when the query has none.  At most three digits are
// read: a longer text, or any other character, ends the reading as a bad value, so no
// number can grow past what it holds.
bool daysparam(const ApiQuery &q, std::int64_t &ndays) {
    const std::string daystext = q.get("days", "31");
    ndays = 0;
    if (daystext.empty() || daystext.size() > 3) return false;
    for (char c : daystext) {
        if (c < '0' || c > '9') return false;
        ndays = ndays * 10 + (c - '0');
    }
    return ndays >= 1 && ndays <= 366;
}

// The bytes of one day with a sum record.
struct SumDay {
    bool hasbytes = false;
    std::uint64_t rx = 0, tx = 0;
};

// Bytes of each day with a sum record: the counter rule between it and the record
// before, spread evenly over the days between them (intervaldays, as the summary chart).
// false when the sum file is past the scan bound.
bool sumdaybytes(const Device &d, std::map<std::int64_t, SumDay> &days) {
    auto sums = sumrecords(d);
    if (sums == nullptr) return false;
    const std::vector<SumRecord> &recs = *sums;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        SumDay &day = days[recs[i].day];
        if (i == 0) continue;
        ApiInterval iv =
            intervalof(recs[i - 1].r, recs[i].r, d.settings.bandwidth, d.settings.qtime);
        const std::uint64_t k = intervaldays(iv.seconds);
        day.hasbytes = true;
        day.rx += iv.rx / k;
        day.tx += iv.tx / k;
    }
    return true;
}

// One item of the days list; day null: the sum file has no record for it.
void sumdayitem(std::string &o, std::int64_t date, const SumDay *day, std::int32_t bw) {
    bool has = day != nullptr && day->hasbytes;
    jsonitem(o);
    o += "{\"date\":";
    jsonstring(o, datetext(date));
    double rxpct = 0, txpct = 0;
    bool rxhas = has && shareof(day->rx, 86400, bw, rxpct);
    bool txhas = has && shareof(day->tx, 86400, bw, txpct);
    o += ",\"rx\":";
    has ? jsonint(o, std::int64_t(day->rx)) : void(o += "null");
    o += ",\"tx\":";
    has ? jsonint(o, std::int64_t(day->tx)) : void(o += "null");
    o += ",\"rxshare\":";
    jsonpct(o, rxhas, rxpct);
    o += ",\"txshare\":";
    jsonpct(o, txhas, txpct);
    o += ",\"missing\":";
    jsonbool(o, day == nullptr);
    o += '}';
}

Answer viewsumdays(const Device &d, const ApiQuery &q) {
    std::int64_t ndays = 0;
    if (!daysparam(q, ndays)) return failure(400, "days must be 1 to 366");
    std::map<std::int64_t, SumDay> days;
    if (!sumdaybytes(d, days)) return toolarge(d.settings.sumname);
    Answer a;
    std::string &o = a.body;
    devicehead(o, d);
    jsonkey(o, "days");
    o += '[';
    if (!days.empty()) {
        std::int64_t last = days.rbegin()->first;
        for (std::int64_t day = last - ndays + 1; day <= last; ++day) {
            auto it = days.find(day);
            sumdayitem(o, day, it != days.end() ? &it->second : nullptr, d.settings.bandwidth);
        }
    }
    o += "]}";
    return a;
}

Answer viewlatest(const Device &d, std::int64_t now) {
    ApiRecord last[2];
    const File f = openlog(d.path(d.settings.logname));
    if (overbound(f)) return toolarge(d.settings.logname);
    const int n = latestrecords(d, f, last);
    Answer a;
    std::string &o = a.body;
    devicehead(o, d);
    if (n < 2) {
        o += ",\"time\":null,\"marker\":null,\"age\":null,\"stale\":true";
        qtimeband(o, d);
        o += ",\"seconds\":null,\"gap\":null,\"over\":null,\"rx\":null,\"tx\":null}";
        return a;
    }
    ApiInterval iv = intervalof(last[0], last[1], d.settings.bandwidth, d.settings.qtime);
    std::int64_t age = now - last[1].real;
    jsonkey(o, "time");
    jsonint(o, last[1].real);
    jsonkey(o, "marker");
    jsonint(o, last[1].rec.time);
    jsonkey(o, "age");
    jsonint(o, age);
    jsonkey(o, "stale");
    jsonbool(o, age > 3 * std::int64_t(d.settings.qtime));
    qtimeband(o, d);
    jsonkey(o, "seconds");
    jsonint(o, iv.seconds);
    jsonkey(o, "gap");
    jsonbool(o, iv.gap);
    jsonkey(o, "over");
    jsonbool(o, iv.over);
    intervaldirection(o, "rx", iv.rx, iv, d.settings.bandwidth);
    intervaldirection(o, "tx", iv.tx, iv, d.settings.bandwidth);
    o += '}';
    return a;
}

Answer answer(const char *query, const std::string &workdir, std::int64_t now) {
    ApiQuery q = parseapiquery(query);
    if (!q.error.empty()) return failure(400, q.error);
    ApiSite site = readapisite(workdir);
    std::string view = q.get("view", "latest");
    if (view == "devices") return viewdevices(site);
    if (view == "metrics") return viewmetrics(site, q, now);
    if (view == "fleet") return viewfleet(site, now);
    if (view != "settings" && view != "days" && view != "polls" && view != "sumdays" &&
        view != "latest" && view != "totals")
        return failure(400, "unknown view");
    Device d;
    Answer err;
    if (!choosedevice(site, q, d, err)) return err;
    if (view == "settings") return viewsettings(site, d);
    if (view == "days") return viewdays(d);
    if (view == "polls") return viewpolls(site, d, q);
    if (view == "sumdays") return viewsumdays(d, q);
    if (view == "totals") return viewtotals(site, d, q, now);
    return viewlatest(d, now);
}

} // namespace

int apirequest(const char *query, const std::string &workdir, std::int64_t now, std::ostream &out) {
    tzset();
    Answer a = answer(query, workdir, now);
    if (a.status != 200) out << "Status: " << statustext(a.status) << "\n";
    out << "Content-Type: "
        << (a.metrics ? "text/plain; version=0.0.4; charset=utf-8"
            : a.csv   ? "text/csv; charset=utf-8; header=present"
                      : "application/json")
        << "\n";
    out << "Cache-Control: no-store\n\n";
    out << a.body;
    if (!a.metrics && !a.csv) out << "\n";
    return a.status;
}
