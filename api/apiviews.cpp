// The views of the JSON interface and the metrics text (see plovapi.h).  Each view reads
// what it shows straight from the logs through apilog; the answer is built as text first
// and written at the end with its headers, so an error found on the way still gets a
// clean answer of its own.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <dirent.h>
#include <map>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "api/apidevice.h"
#include "api/apilog.h"
#include "api/apiquery.h"
#include "api/plovapi.h"
#include "report/sumchart.h"

namespace {

// ---- JSON text

void jsonstring(std::string &o, const std::string &s) {
    o += '"';
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            o += '\\';
            o += c;
        } else if (u < 0x20 || u > 0x7e) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(u));
            o += esc;
        } else {
            o += c;
        }
    }
    o += '"';
}

// The comma before an item of an object or an array, unless it is the first.
void jsonitem(std::string &o) {
    if (!o.empty() && o.back() != '[' && o.back() != '{') o += ',';
}

void jsonkey(std::string &o, const char *key) {
    jsonitem(o);
    o += '"';
    o += key;
    o += "\":";
}

void jsonint(std::string &o, std::int64_t v) {
    char text[24];
    o.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

void jsonpct(std::string &o, bool has, double pct) {
    if (!has) {
        o += "null";
        return;
    }
    // as "%.2f" would write it; a share is a finite percentage (shareof)
    char text[400];
    auto r = std::to_chars(text, text + sizeof text, pct, std::chars_format::fixed, 2);
    if (r.ec != std::errc()) {
        o += "null";
        return;
    }
    o.append(text, r.ptr);
}

void jsonbool(std::string &o, bool v) {
    o += v ? "true" : "false";
}

// {"time":unix,"marker":raw} or null.
void jsontime(std::string &o, const ApiRecord *r) {
    if (r == nullptr) {
        o += "null";
        return;
    }
    o += "{\"time\":";
    jsonint(o, r->real);
    o += ",\"marker\":";
    jsonint(o, r->rec.time);
    o += '}';
}

// ---- answers

struct Answer {
    int status = 200;
    std::string body;
    bool metrics = false;
};

Answer failure(int status, const std::string &text) {
    Answer a;
    a.status = status;
    a.body = "{\"error\":";
    jsonstring(a.body, text);
    a.body += '}';
    return a;
}

const char *statustext(int status) {
    switch (status) {
    case 200:
        return "200 OK";
    case 400:
        return "400 Bad Request";
    case 403:
        return "403 Forbidden";
    case 404:
        return "404 Not Found";
    default:
        return "500 Internal Server Error";
    }
}

// An open file, closed at the end of its scope.
struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File openlog(const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return File(std::fopen(path.c_str(), "rb"));
}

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

// First and last record of a log as {"first":T,"last":T} members.
void firstlast(std::string &o, const std::string &path) {
    ApiRecord first, last[1];
    bool hasfirst = false;
    int haslast = 0;
    if (File f = openlog(path)) {
        hasfirst = firstrecord(f.get(), first);
        if (hasfirst) haslast = lastrecords(f.get(), last, 1, first.real);
    }
    jsonkey(o, "first");
    jsontime(o, hasfirst ? &first : nullptr);
    jsonkey(o, "last");
    jsontime(o, haslast == 1 ? &last[0] : nullptr);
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

std::vector<SumRecord> sumrecords(const Device &d) {
    std::vector<SumRecord> out;
    if (File f = openlog(d.path(d.settings.sumname)))
        eachrecord(f.get(), [&](const ApiRecord &r) {
            out.push_back(SumRecord{r, sumrecordday(r.rec.time)});
        });
    return out;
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
    for (const SumRecord &s : sumrecords(d))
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

Answer viewpolls(const Device &d, const ApiQuery &q) {
    std::string log = q.get("log", "active");
    std::string file = log == "active" ? d.settings.logname : log;
    if (log != "active") {
        LogName check = checklogname(d, log);
        if (check == LogName::bad) return failure(400, "bad log file name");
        if (check == LogName::missing) return failure(404, "no such log file");
    }
    File f = openlog(d.path(file));
    if (!f) return failure(404, "no such log file");

    const std::int32_t bw = d.settings.bandwidth, qtime = d.settings.qtime;
    Answer a;
    std::string polls = "[";
    // About 130 characters of JSON for the 560 of each record: one allocation.
    struct stat st {};
    if (fstat(fileno(f.get()), &st) == 0 && st.st_size > 0)
        polls.reserve(std::size_t(st.st_size / 4) + 64);
    Figures rx, tx;
    bool hasprev = false;
    ApiRecord prev, first;
    eachrecord(f.get(), [&](const ApiRecord &r) {
        if (!hasprev) {
            first = r;
        } else {
            ApiInterval iv = intervalof(prev, r, bw, qtime);
            double rxpct = 0, txpct = 0;
            bool rxhas = !iv.gap && shareof(iv.rx, iv.seconds, bw, rxpct);
            bool txhas = !iv.gap && shareof(iv.tx, iv.seconds, bw, txpct);
            jsonitem(polls);
            polls += "{\"time\":";
            jsonint(polls, r.real);
            polls += ",\"marker\":";
            jsonint(polls, r.rec.time);
            polls += ",\"seconds\":";
            jsonint(polls, iv.seconds);
            polls += ",\"rx\":";
            jsonint(polls, iv.rx);
            polls += ",\"tx\":";
            jsonint(polls, iv.tx);
            polls += ",\"rxshare\":";
            jsonpct(polls, rxhas, rxpct);
            polls += ",\"txshare\":";
            jsonpct(polls, txhas, txpct);
            polls += ",\"gap\":";
            jsonbool(polls, iv.gap);
            polls += '}';
            addfigure(rx, iv.rx, iv, rxhas, rxpct);
            addfigure(tx, iv.tx, iv, txhas, txpct);
        }
        prev = r;
        hasprev = true;
    });
    polls += ']';

    std::string &o = a.body;
    devicehead(o, d);
    jsonkey(o, "file");
    jsonstring(o, file);
    jsonkey(o, "date");
    std::int64_t day = 0;
    if (log != "active" && dailylogday(log, day)) {
        jsonstring(o, datetext(day));
    } else if (hasprev) {
        jsonstring(o, datetext(markerday(first.rec.time)));
    } else {
        o += "null";
    }
    qtimeband(o, d);
    jsonkey(o, "polls");
    o += polls;
    figure(o, "rx", rx, bw);
    figure(o, "tx", tx, bw);
    o += '}';
    return a;
}

Answer viewsumdays(const Device &d, const ApiQuery &q) {
    std::string daystext = q.get("days", "31");
    std::int64_t ndays = 0;
    bool good = !daystext.empty() && daystext.size() <= 3;
    for (char c : daystext) {
        if (c < '0' || c > '9') good = false;
        ndays = ndays * 10 + (c - '0');
    }
    if (!good || ndays < 1 || ndays > 366) return failure(400, "days must be 1 to 366");

    // Bytes of each day with a sum record: the counter rule between it and the record
    // before, spread evenly over the days between them (the summary chart's intervaldays).
    struct Day {
        bool hasbytes = false;
        std::uint64_t rx = 0, tx = 0;
    };
    std::map<std::int64_t, Day> days;
    std::vector<SumRecord> recs = sumrecords(d);
    const std::int32_t bw = d.settings.bandwidth;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        Day &day = days[recs[i].day];
        if (i == 0) continue;
        ApiInterval iv = intervalof(recs[i - 1].r, recs[i].r, bw, d.settings.qtime);
        const std::uint64_t k = intervaldays(iv.seconds);
        day.hasbytes = true;
        day.rx += iv.rx / k;
        day.tx += iv.tx / k;
    }

    Answer a;
    std::string &o = a.body;
    devicehead(o, d);
    jsonkey(o, "days");
    o += '[';
    if (!days.empty()) {
        std::int64_t last = days.rbegin()->first;
        for (std::int64_t day = last - ndays + 1; day <= last; ++day) {
            auto it = days.find(day);
            bool has = it != days.end() && it->second.hasbytes;
            jsonitem(o);
            o += "{\"date\":";
            jsonstring(o, datetext(day));
            double rxpct = 0, txpct = 0;
            bool rxhas = has && shareof(it->second.rx, 86400, bw, rxpct);
            bool txhas = has && shareof(it->second.tx, 86400, bw, txpct);
            o += ",\"rx\":";
            has ? jsonint(o, std::int64_t(it->second.rx)) : void(o += "null");
            o += ",\"tx\":";
            has ? jsonint(o, std::int64_t(it->second.tx)) : void(o += "null");
            o += ",\"rxshare\":";
            jsonpct(o, rxhas, rxpct);
            o += ",\"txshare\":";
            jsonpct(o, txhas, txpct);
            o += ",\"missing\":";
            jsonbool(o, it == days.end());
            o += '}';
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
    int n = 0;
    if (File f = openlog(d.path(d.settings.logname))) n = lastrecords(f.get(), last, 2);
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

// ---- metrics

struct DeviceMetrics {
    std::string name;
    std::int32_t qtime = 0, bandwidth = 0;
    std::uint64_t rxtotal = 0, txtotal = 0;
    bool haslast = false;
    ApiRecord last;
    bool readable = true; // false: its settings could not be read; only "not current"
};

DeviceMetrics devicemetrics(const Device &d) {
    DeviceMetrics m;
    m.name = d.name;
    m.qtime = d.settings.qtime;
    m.bandwidth = d.settings.bandwidth;
    if (File f = openlog(d.path(d.settings.logname)))
        eachrecord(f.get(), [&](const ApiRecord &r) {
            if (m.haslast) {
                ApiInterval iv = intervalof(m.last, r, m.bandwidth, m.qtime);
                m.rxtotal += iv.rx;
                m.txtotal += iv.tx;
            }
            m.last = r;
            m.haslast = true;
        });
    return m;
}

struct Family {
    const char *name;
    const char *type;
    const char *help;
    bool needslast;
    double (*value)(const DeviceMetrics &, std::int64_t now);
};

const Family families[] = {
    {"varlmon_rx_bytes_total", "counter",
     "Bytes received since the active statistics log began, by the counter rule.", false,
     [](const DeviceMetrics &m, std::int64_t) { return double(m.rxtotal); }},
    {"varlmon_tx_bytes_total", "counter",
     "Bytes sent since the active statistics log began, by the counter rule.", false,
     [](const DeviceMetrics &m, std::int64_t) { return double(m.txtotal); }},
    {"varlmon_rx_device_bytes", "gauge", "The device's receive counter in the last whole poll.",
     true, [](const DeviceMetrics &m, std::int64_t) { return double(m.last.rec.rx); }},
    {"varlmon_tx_device_bytes", "gauge", "The device's transmit counter in the last whole poll.",
     true, [](const DeviceMetrics &m, std::int64_t) { return double(m.last.rec.tx); }},
    {"varlmon_last_poll_timestamp_seconds", "gauge", "Real time of the last whole poll.", true,
     [](const DeviceMetrics &m, std::int64_t) { return double(m.last.real); }},
    {"varlmon_poll_interval_seconds", "gauge", "The poll interval (qtime).", false,
     [](const DeviceMetrics &m, std::int64_t) { return double(m.qtime); }},
    {"varlmon_bandwidth_bytes_per_second", "gauge",
     "What the channel carries a second (its bandwidth in bit/s over 8).", false,
     [](const DeviceMetrics &m, std::int64_t) { return double(m.bandwidth) / 8.0; }},
    {"varlmon_poller_current", "gauge",
     "1 when the last whole poll is at most 3 poll intervals old, else 0.", false,
     [](const DeviceMetrics &m, std::int64_t now) {
         return double(m.haslast && now - m.last.real <= 3 * std::int64_t(m.qtime));
     }},
};

Answer viewmetrics(const ApiSite &site, const ApiQuery &q, std::int64_t now) {
    std::vector<std::string> names;
    if (q.has("device")) {
        std::string label = q.get("device", "");
        if (!gooddevicelabel(label)) return failure(400, "bad device label");
        names.push_back(label);
    } else {
        names = listdevices(site);
    }
    // A listed device whose settings cannot be read (a folder the web server may not
    // enter, one removed meanwhile) does not take the others' metrics with it: it shows
    // as a poller that is not current, so the alert on that names it.
    std::vector<DeviceMetrics> all;
    for (const std::string &name : names) {
        Device d;
        if (loaddevice(site, name, d)) {
            all.push_back(devicemetrics(d));
        } else if (q.has("device")) {
            return hiddendevice(site, name) ? failure(403, "the device's settings cannot be read")
                                            : failure(404, "no such device");
        } else {
            DeviceMetrics m;
            m.name = name;
            m.readable = false;
            all.push_back(m);
        }
    }
    Answer a;
    a.metrics = true;
    std::string &o = a.body;
    for (const Family &f : families) {
        o += std::string("# HELP ") + f.name + " " + f.help + "\n";
        o += std::string("# TYPE ") + f.name + " " + f.type + "\n";
        for (const DeviceMetrics &m : all) {
            if (f.needslast && !m.haslast) continue;
            if (!m.readable && std::string_view(f.name) != "varlmon_poller_current") continue;
            o += std::string(f.name) + "{device=\"" + m.name + "\"} ";
            char value[40];
            std::snprintf(value, sizeof value, "%.17g\n", f.value(m, now));
            o += value;
        }
    }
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
