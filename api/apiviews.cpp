// The views of the JSON interface (see plovapi.h) and the dispatch of a request to them
// or to the metrics (apimetrics.h).  Each view reads what it shows straight from the logs
// through apilog and writes its answer with the JSON writer (apijson.h).
#include <algorithm>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <vector>

#include "api/activelog.h"
#include "api/apianswer.h"
#include "api/apicache.h"
#include "api/apidevice.h"
#include "api/apijson.h"
#include "api/apilog.h"
#include "api/apimetrics.h"
#include "api/apiquery.h"
#include "api/plovapi.h"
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

// First and last record of a log as {"first":T,"last":T} members.
void firstlast(std::string &o, const std::string &path) {
    std::shared_ptr<const LogEnds> ends = std::make_shared<const LogEnds>();
    if (File f = openlog(path))
        ends = keptfile(endscache, fileno(f.get()), resultid(path), [&] {
            LogEnds e;
            e.hasfirst = firstrecord(f.get(), e.first);
            if (e.hasfirst) e.haslast = lastrecords(f.get(), e.last, 1, e.first.real);
            return e;
        });
    jsonkey(o, "first");
    jsontime(o, ends->hasfirst ? &ends->first : nullptr);
    jsonkey(o, "last");
    jsontime(o, ends->haslast == 1 ? &ends->last[0] : nullptr);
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

std::shared_ptr<const std::vector<SumRecord>> sumrecords(const Device &d) {
    const std::string path = d.path(d.settings.sumname);
    File f = openlog(path);
    if (!f) return std::make_shared<const std::vector<SumRecord>>();
    return keptfile(sumcache, fileno(f.get()), resultid(path), [&] {
        std::vector<SumRecord> out;
        eachrecord(f.get(), [&](const ApiRecord &r) {
            out.push_back(SumRecord{r, sumrecordday(r.rec.time)});
        });
        return out;
    });
}

Answer viewdays(const Device &d) {
    Answer a;
    std::string &o = a.body;
    devicehead(o, d);
    jsonkey(o, "active");
    o += "{\"file\":";
    jsonstring(o, d.settings.logname);
    firstlast(o, d.path(d.settings.logname));
    o += '}';
    jsonkey(o, "daily");
    o += '[';
    for (const DailyLog &l : dailylogs(d)) {
        jsonitem(o);
        o += "{\"file\":";
        jsonstring(o, l.name);
        o += ",\"date\":";
        jsonstring(o, datetext(l.day));
        firstlast(o, d.path(l.name));
        o += '}';
    }
    o += ']';
    jsonkey(o, "sum");
    o += '[';
    std::vector<std::int64_t> days;
    auto sum = sumrecords(d);
    for (const SumRecord &s : *sum)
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
    std::uint64_t bytes = 0; // of the intervals that are no gap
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

// The polls of a log: one JSON item for each interval, and the figures over them.
struct PollList {
    std::string items = "[";
    Figures rx, tx;
    bool hasrecord = false;
    ApiRecord first;
};

void pollitem(std::string &o, const ApiRecord &r, const ApiInterval &iv, std::int32_t bw,
              PollList &list) {
    double rxpct = 0, txpct = 0;
    bool rxhas = !iv.gap && shareof(iv.rx, iv.seconds, bw, rxpct);
    bool txhas = !iv.gap && shareof(iv.tx, iv.seconds, bw, txpct);
    jsonitem(o);
    o += "{\"time\":";
    jsonint(o, r.real);
    o += ",\"marker\":";
    jsonint(o, r.rec.time);
    o += ",\"seconds\":";
    jsonint(o, iv.seconds);
    o += ",\"rx\":";
    jsonint(o, iv.rx);
    o += ",\"tx\":";
    jsonint(o, iv.tx);
    o += ",\"rxshare\":";
    jsonpct(o, rxhas, rxpct);
    o += ",\"txshare\":";
    jsonpct(o, txhas, txpct);
    o += ",\"gap\":";
    jsonbool(o, iv.gap);
    o += '}';
    addfigure(list.rx, iv.rx, iv, rxhas, rxpct);
    addfigure(list.tx, iv.tx, iv, txhas, txpct);
}

PollList pollsof(std::FILE *f, std::int32_t bw, std::int32_t qtime) {
    PollList list;
    // About 130 characters of JSON for the 560 of each record: one allocation.
    struct stat st {};
    if (fstat(fileno(f), &st) == 0 && st.st_size > 0)
        list.items.reserve(std::size_t(st.st_size / 4) + 64);
    ApiRecord prev;
    eachrecord(f, [&](const ApiRecord &r) {
        if (!list.hasrecord) {
            list.first = r;
        } else {
            pollitem(list.items, r, intervalof(prev, r, bw, qtime), bw, list);
        }
        prev = r;
        list.hasrecord = true;
    });
    list.items += ']';
    return list;
}

CacheShelf<PollList> pollcache("polls of a log");

Answer viewpolls(const Device &d, const ApiQuery &q) {
    std::string log = q.get("log", "active"), file;
    Answer a;
    if (!chooselog(d, log, file, a)) return a;
    File f = openlog(d.path(file));
    if (!f) return failure(404, "no such log file");
    const std::int32_t bw = d.settings.bandwidth;
    auto kept = keptfile(pollcache, fileno(f.get()), resultid(d.path(file), {bw, d.settings.qtime}),
                         [&] { return pollsof(f.get(), bw, d.settings.qtime); });
    const PollList &list = *kept;

    std::string &o = a.body;
    devicehead(o, d);
    jsonkey(o, "file");
    jsonstring(o, file);
    jsonkey(o, "date");
    std::int64_t day = 0;
    if (log != "active" && dailylogday(log, day)) {
        jsonstring(o, datetext(day));
    } else if (list.hasrecord) {
        jsonstring(o, datetext(clockday(list.first.rec.time)));
    } else {
        o += "null";
    }
    qtimeband(o, d);
    jsonkey(o, "polls");
    o += list.items;
    figure(o, "rx", list.rx, bw);
    figure(o, "tx", list.tx, bw);
    o += '}';
    return a;
}

// The days= parameter: 1 to 366, 31 when the query has none.
bool daysparam(const ApiQuery &q, std::int64_t &ndays) {
    std::string daystext = q.get("days", "31");
    ndays = 0;
    bool good = !daystext.empty() && daystext.size() <= 3;
    for (char c : daystext) {
        if (c < '0' || c > '9') good = false;
        ndays = ndays * 10 + (c - '0');
    }
    return good && ndays >= 1 && ndays <= 366;
}

// The bytes of one day with a sum record.
struct SumDay {
    bool hasbytes = false;
    std::uint64_t rx = 0, tx = 0;
};

// Bytes of each day with a sum record: the counter rule between it and the record
// before, spread evenly over the days between them (intervaldays, as the summary chart).
std::map<std::int64_t, SumDay> sumdaybytes(const Device &d) {
    std::map<std::int64_t, SumDay> days;
    auto sum = sumrecords(d);
    const std::vector<SumRecord> &recs = *sum;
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
    return days;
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
    std::map<std::int64_t, SumDay> days = sumdaybytes(d);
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

// One direction of the latest interval.
void latestdir(std::string &o, const char *key, std::uint32_t bytes, const ApiInterval &iv,
               std::int32_t bw) {
    double pct = 0;
    bool has = !iv.gap && shareof(bytes, iv.seconds, bw, pct);
    jsonkey(o, key);
    o += "{\"bytes\":";
    jsonint(o, bytes);
    o += ",\"share\":";
    jsonpct(o, has, pct);
    o += ",\"kbps\":";
    jsonpct(o, has, double(bytes) * 8.0 / 1000.0 / double(iv.seconds > 0 ? iv.seconds : 1));
    o += '}';
}

Answer viewlatest(const Device &d, std::int64_t now) {
    ApiRecord last[2];
    const int n =
        latestrecords(d.path(d.settings.logname), d.settings.bandwidth, d.settings.qtime, last, 2);
    Answer a;
    std::string &o = a.body;
    devicehead(o, d);
    if (n < 2) {
        o += ",\"time\":null,\"marker\":null,\"age\":null,\"stale\":true";
        qtimeband(o, d);
        o += ",\"seconds\":null,\"gap\":null,\"rx\":null,\"tx\":null}";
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
    latestdir(o, "rx", iv.rx, iv, d.settings.bandwidth);
    latestdir(o, "tx", iv.tx, iv, d.settings.bandwidth);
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
    if (view != "settings" && view != "days" && view != "polls" && view != "sumdays" &&
        view != "latest")
        return failure(400, "unknown view");
    Device d;
    Answer err;
    if (!choosedevice(site, q, d, err)) return err;
    if (view == "settings") return viewsettings(site, d);
    if (view == "days") return viewdays(d);
    if (view == "polls") return viewpolls(d, q);
    if (view == "sumdays") return viewsumdays(d, q);
    return viewlatest(d, now);
}

} // namespace

int apirequest(const char *query, const std::string &workdir, std::int64_t now, std::ostream &out) {
    tzset();
    Answer a = answer(query, workdir, now);
    if (a.status != 200) out << "Status: " << statustext(a.status) << "\n";
    out << "Content-Type: "
        << (a.metrics ? "text/plain; version=0.0.4; charset=utf-8" : "application/json") << "\n";
    out << "Cache-Control: no-store\n\n";
    out << a.body;
    if (!a.metrics) out << "\n";
    return a.status;
}
