/*
 * Builds the fleet answer as JSON text appended to one string, device by device. For each device
 * fleetitem writes the terminal state, the latest interval and today's figures in that order, and
 * closes the object early with an error text when the settings do not load or the active log
 * exceeds the scan bound. Today's figures come from one pass over the day's logs that feeds
 * DayCount and the hourly sums together. The helpers append fragments, so the order of their calls
 * shapes the JSON.
 */
#include "api/fleet.h"

#include <array>

#include "api/apidays.h"
#include "api/apijson.h"
#include "api/dayrow.h"
#include "api/ledger.h"
#include "api/totals.h"
#include "common/rollday.h"

namespace {

// The program clock's hour of the day (0..23) of a marker.
int hourof(std::uint32_t marker) {
    // A marker of 90000 leaves 3600 after the modulo, which is hour 1.
    return int((marker % 86400) / 3600);
}

// Today of one device: its bytes and, hour by hour, the counted intervals' bytes and seconds.
struct Today {
    std::int64_t day = 0;
    DayRow row;
    std::array<std::uint64_t, 24> rx{}, tx{};
    std::array<std::int64_t, 24> seconds{};
};

// The last record of the days before day: the newest earlier daily log's, or while no
// such log is there, the ledger's newest day's.
LedgerRecord recordbefore(const ApiSite &site, const Device &d, const std::vector<LogDay> &days,
                          std::int64_t day) {
    // Walks backwards through days and through each day's logs; a log that does not open or yields
    // no record is passed over for the one before it.
    for (auto it = days.rbegin(); it != days.rend(); ++it) {
        if (it->day >= day) continue;
        for (auto l = it->logs.rbegin(); l != it->logs.rend(); ++l) {
            ApiRecord r;
            if (File f = openlog(d.path(l->name)))
                if (lastrecords(f.get(), &r, 1) == 1) return ledgerrecord(r);
        }
    }
    LedgerSums sums;
    // The ledger's day must also lie before day, or a record of the day itself could pose as its
    // predecessor.
    if (readledgersums(d, ledgerpath(site, d.name), sums) && sums.lastday.has &&
        sums.lastday.day < day)
        return sums.lastday.last;
    return LedgerRecord{};
}

Today todayof(const ApiSite &site, const Device &d, std::int64_t now) {
    Today t;
    t.day = clocktoday(now);
    const std::vector<LogDay> days = logdays(d);
    std::vector<std::string> files;
    for (const LogDay &ld : days)
        if (ld.day == t.day) files = lognames(ld);
    ApiRecord first;
    // The active log is appended after the daily logs because DayCount needs records in order. Its
    // first record alone decides: a log begun on an earlier day adds nothing.
    if (File f = openlog(d.path(d.settings.logname)))
        if (firstrecord(f.get(), first) && clockday(first.rec.time) == t.day)
            files.push_back(d.settings.logname);
    const std::int32_t bw = d.settings.bandwidth, qtime = d.settings.qtime;
    if (files.empty()) {
        t.row.day = t.day;
        return t;
    }
    const LedgerRecord before = recordbefore(site, d, days, t.day);
    DayCount count(t.day, before, bw, qtime);
    // Mirrors the pairing inside DayCount, which does not hand out its intervals, so hours and row
    // are built from the same ones.
    ApiRecord prev = apirecord(before);
    bool hasprev = before.has;
    eachrecordof(d, files, before.has ? before.real : noreal, [&](const ApiRecord &r) {
        count.add(r);
        if (hasprev) {
            const ApiInterval iv = intervalof(prev, r, bw, qtime);
            // DayCount adds a gap's bytes to the day but the hours leave them out, so the hours
            // can sum to less than the row.
            if (!iv.gap && !iv.over) {
                // The whole interval goes to the hour of its later record: one from 09:58 to 10:03
                // counts in hour 10.
                const int h = hourof(r.rec.time);
                t.rx[h] += iv.rx;
                t.tx[h] += iv.tx;
                t.seconds[h] += iv.seconds;
            }
        }
        prev = r;
        hasprev = true;
    });
    t.row = count.finish();
    return t;
}

void hours(std::string &o, const char *key, const std::array<std::uint64_t, 24> &bytes,
           const Today &t, std::int32_t bw) {
    jsonkey(o, key);
    o += '[';
    for (int h = 0; h < 24; ++h) {
        if (h > 0) o += ',';
        double pct = 0;
        const bool has = t.seconds[h] > 0 && shareof(bytes[h], t.seconds[h], bw, pct);
        jsonpct(o, has, pct);
    }
    o += ']';
}

void terminal(std::string &o, const TerminalNow &tn) {
    jsonkey(o, "terminal");
    if (!tn.status) {
        o += "null";
    } else {
        const TermStatus &s = *tn.status;
        o += "{\"state\":";
        jsonstring(o, std::string(termstatename(s.state)));
        jsonkey(o, "since");
        jsonint(o, s.since);
        jsonkey(o, "heartbeat");
        jsonint(o, s.heartbeat);
        jsonkey(o, "path");
        jsonstring(o, s.path);
        jsonkey(o, "reason");
        jsonstring(o, s.reason);
        o += '}';
    }
    jsonkey(o, "up");
    jsonbool(o, tn.up);
    jsonkey(o, "connected");
    jsonbool(o, tn.connected);
}

void latest(std::string &o, const Device &d, std::int64_t now) {
    ApiRecord last[2];
    const int n = latestrecords(d, last);
    jsonkey(o, "time");
    n >= 1 ? jsonint(o, last[n - 1].real) : void(o += "null");
    jsonkey(o, "age");
    n >= 1 ? jsonint(o, now - last[n - 1].real) : void(o += "null");
    jsonkey(o, "stale");
    // No record at all counts as stale, and testing that first keeps last[n - 1] within the array.
    // With a qtime of 300, an age of 900 is still fresh and 901 is stale.
    jsonbool(o, n < 1 || now - last[n - 1].real > 3 * std::int64_t(d.settings.qtime));
    if (n < 2) {
        o += ",\"rx\":null,\"tx\":null";
        return;
    }
    // Two records are needed here, the older in last[0]; a single one gives only time and age.
    const ApiInterval iv = intervalof(last[0], last[1], d.settings.bandwidth, d.settings.qtime);
    intervaldirection(o, "rx", iv.rx, iv, d.settings.bandwidth);
    intervaldirection(o, "tx", iv.tx, iv, d.settings.bandwidth);
}

void fleetitem(std::string &o, const ApiSite &site, const std::string &name, std::int64_t now) {
    jsonitem(o);
    o += "{\"name\":";
    jsonstring(o, name);
    Device d;
    if (!loaddevice(site, name, d)) {
        o += ",\"error\":";
        jsonstring(o, hiddendevice(site, name) ? "the device's settings cannot be read"
                                               : "no such device");
        o += '}';
        return;
    }
    jsonkey(o, "qtime");
    jsonint(o, d.settings.qtime);
    jsonkey(o, "bandwidth");
    jsonint(o, d.settings.bandwidth);
    terminal(o, terminalnow(d, now));
    // Tested before latest and todayof run, so such a device still shows its terminal state but no
    // traffic figures.
    if (overbound(openlog(d.path(d.settings.logname)))) {
        o += ",\"error\":";
        jsonstring(o, std::string("log file ") + d.settings.logname +
                          " is larger than the scan bound");
        o += '}';
        return;
    }
    latest(o, d, now);
    const Today t = todayof(site, d, now);
    jsonkey(o, "today");
    o += "{\"date\":";
    jsonstring(o, datetext(t.day));
    jsonkey(o, "rx");
    jsonint(o, std::int64_t(t.row.rx));
    jsonkey(o, "tx");
    jsonint(o, std::int64_t(t.row.tx));
    hours(o, "rxhours", t.rx, t, d.settings.bandwidth);
    hours(o, "txhours", t.tx, t, d.settings.bandwidth);
    o += "}}";
}

} // namespace

TerminalNow terminalnow(const Device &d, std::int64_t now) {
    TerminalNow tn;
    tn.status = readtermstatus(d.path(termstatusname));
    if (!tn.status) return tn;
    // The comparison is strict: an age of 29 seconds is up, 30 is down.
    tn.up = now - tn.status->heartbeat < terminalupage;
    tn.connected = tn.status->state == TermState::polling || tn.status->state == TermState::statoff;
    return tn;
}

void intervaldirection(std::string &o, const char *key, std::uint32_t bytes, const ApiInterval &iv,
                       std::int32_t bw) {
    double pct = 0;
    bool has = !iv.gap && !iv.over && shareof(bytes, iv.seconds, bw, pct);
    jsonkey(o, key);
    o += "{\"bytes\":";
    jsonint(o, bytes);
    o += ",\"share\":";
    jsonpct(o, has, pct);
    o += ",\"kbps\":";
    // The rate is computed even when has is false, so the divisor falls back to 1 instead of 0.
    // For 75000 bytes in 60 seconds, 600 kbit / 60 gives 10.
    jsonpct(o, has, double(bytes) * 8.0 / 1000.0 / double(iv.seconds > 0 ? iv.seconds : 1));
    o += '}';
}

Answer viewfleet(const ApiSite &site, std::int64_t now) {
    Answer a;
    std::string &o = a.body;
    o = "{\"time\":";
    jsonint(o, now);
    o += ",\"devices\":[";
    // The same now goes to each device, so ages and the choice of today agree across the list.
    for (const std::string &name : listdevices(site))
        fleetitem(o, site, name, now);
    o += "]}";
    return a;
}
