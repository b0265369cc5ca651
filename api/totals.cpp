/*
 * Answers a request for traffic sums per day, month or year with a table that has one row for
 * every period of a range, gaps included. The parameters are checked first, then either the day
 * rows or the ledger's kept sums are fetched, both completed with the active log's day, and laid
 * out in a list indexed by period number. Periods stay plain integers until their cell is written,
 * so months and years are stepped through just like days.
 */
#include "api/totals.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "api/apijson.h"
#include "api/apitable.h"
#include "api/ledger.h"
#include "common/progclock.h"
#include "common/rollday.h"

namespace {

enum class By { day, month, year };

// A period's number: the day number, months since year 0, or the year.
std::int64_t periodof(std::int64_t day, By by) {
    if (by == By::day) return day;
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{day}}};
    const std::int64_t y = int(ymd.year());
    // Neighbouring periods differ by exactly 1, so the table can count and index them by
    // subtraction. March 2026 becomes 2026 * 12 + 2 = 24314.
    return by == By::year ? y : y * 12 + (unsigned(ymd.month()) - 1);
}

// Undoes periodof(): month 24314 gives 24314 % 12 + 1 = 3 and 24314 / 12 = 2026, written 03/2026.
std::string periodtext(std::int64_t p, By by) {
    char text[32];
    if (by == By::day) return datetext(p);
    if (by == By::month) {
        std::snprintf(text, sizeof text, "%02d/%04d", int(p % 12) + 1, int(p / 12));
    } else {
        std::snprintf(text, sizeof text, "%04d", int(p));
    }
    return text;
}

// The day of the program clock at real time now.
std::int64_t today(std::int64_t now) {
    std::time_t t = std::time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The wall time goes through progclockof() so that the day changes when the program clock's
    // does, which is not local midnight in its summer span.
    return clockday(progclockof(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                tm.tm_sec));
}

// The default, with days at 0, stands for a period without data. row points into the caller's
// vector of days, which must stay alive and unchanged while the sum is in use.
struct Sum {
    std::uint64_t rx = 0, tx = 0;
    std::int64_t seconds = 0, days = 0;
    const DayRow *row = nullptr; // by day: the day's row
};

std::string cellint(std::int64_t v) {
    std::string s;
    jsonint(s, v);
    return s;
}

std::string cellpct(bool has, double v) {
    std::string s;
    jsonpct(s, has, v);
    return s;
}

// count= : 1 to 10000, 31 when the query has none.
bool countparam(const ApiQuery &q, std::int64_t &count) {
    std::string text = q.get("count", "31");
    count = 0;
    // Five digits at most keep the running value at 99999 or less, so it can't overflow before the
    // range check. 00031 passes as 31; a sign or a blank fails.
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        count = count * 10 + (c - '0');
    }
    return count >= 1 && count <= 10000;
}

} // namespace

std::vector<DayRow> recordeddays(const ApiSite &site, const Device &d) {
    std::vector<DayRow> rows = keepledger(d, ledgerpath(site, d.name));
    DayRow active = activeday(d, rows);
    if (!active.hasdata()) return rows;
    // The search relies on rows ascending by day, and inserting at its result keeps them so.
    auto at = std::lower_bound(rows.begin(), rows.end(), active.day,
                               [](const DayRow &r, std::int64_t day) { return r.day < day; });
    if (at == rows.end() || at->day != active.day) {
        rows.insert(at, active);
        return rows;
    }
    // The active log continues a day of the daily logs (the terminal was restarted).
    DayRow &r = *at;
    r.records += active.records;
    r.intervals += active.intervals;
    r.gaps += active.gaps;
    r.over += active.over;
    r.rx += active.rx;
    r.tx += active.tx;
    r.seconds += active.seconds;
    if (!r.hasdata()) r.first = active.first;
    r.last = active.last;
    // These figures can't be added up, so the larger of the two is kept; a row without a peak
    // takes over the active log's figures unchanged.
    if (active.haspeak) {
        r.rxpeak = r.haspeak ? std::max(r.rxpeak, active.rxpeak) : active.rxpeak;
        r.txpeak = r.haspeak ? std::max(r.txpeak, active.txpeak) : active.txpeak;
        r.rxp95 = r.haspeak ? std::max(r.rxp95, active.rxp95) : active.rxp95;
        r.txp95 = r.haspeak ? std::max(r.txp95, active.txp95) : active.txp95;
        r.haspeak = true;
    }
    return rows;
}

LedgerSums recordedsums(const ApiSite &site, const Device &d) {
    const std::string file = ledgerpath(site, d.name);
    LedgerSums sums;
    // Stays true when the kept sums can't be read, so the full pass over the day rows serves that
    // case as well as activeday() asking for it.
    bool needrows = true;
    DayRow active;
    if (readledgersums(d, file, sums)) active = activeday(d, sums, needrows);
    if (needrows) return sumsof(recordeddays(site, d));
    if (!active.hasdata()) return sums;
    // The active log's day is later than every row's: it adds a day to its month and year.
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{active.day}}};
    const std::int64_t y = int(ymd.year()), m = y * 12 + (unsigned(ymd.month()) - 1);
    for (auto [list, period] : {std::pair{&sums.years, y}, std::pair{&sums.months, m}}) {
        // Comparing the last entry is enough because nothing on record is later than the active
        // day. With February 2026 as the newest month and 1 March active, the months get a new
        // entry 24314, while the year 2026 just grows by one day.
        if (list->empty() || list->back().period != period) list->push_back({period});
        PeriodSum &p = list->back();
        p.rx += active.rx;
        p.tx += active.tx;
        p.seconds += active.seconds;
        ++p.days;
    }
    sums.lastday = {true, active.day, active.last};
    return sums;
}

Answer viewtotals(const ApiSite &site, const Device &d, const ApiQuery &q, std::int64_t now) {
    const std::string bytext = q.get("by", "day");
    By by = By::day;
    if (bytext == "month") {
        by = By::month;
    } else if (bytext == "year") {
        by = By::year;
    } else if (bytext != "day") {
        return failure(400, "by must be day, month or year");
    }
    std::int64_t count = 0;
    if (!countparam(q, count)) return failure(400, "count must be 1 to 10000");
    const std::string format = q.get("format", "json");
    if (format != "json" && format != "csv") return failure(400, "format must be json or csv");

    Table t;
    // The cells form one flat list, so each row below must push exactly one per field in this
    // order: seven, and four more by day.
    t.fields = {"period", "rx", "tx", "rxshare", "txshare", "seconds", "days"};
    if (by == By::day)
        for (const char *f : {"rxpeak", "txpeak", "rxp95", "txp95"})
            t.fields.push_back(f);
    const std::int32_t bw = d.settings.bandwidth;
    // The periods with data, oldest first: the days' rows, or the sums by month or year.
    std::vector<DayRow> days;
    LedgerSums sums;
    std::vector<std::pair<std::int64_t, Sum>> periods;
    if (by == By::day) {
        days = recordeddays(site, d);
        for (const DayRow &r : days)
            if (r.hasdata()) periods.push_back({r.day, Sum{r.rx, r.tx, r.seconds, 1, &r}});
    } else {
        sums = recordedsums(site, d);
        for (const PeriodSum &p : by == By::year ? sums.years : sums.months)
            periods.push_back({p.period, Sum{p.rx, p.tx, p.seconds, p.days, nullptr}});
    }
    if (!periods.empty()) {
        const std::int64_t first = periods.front().first;
        std::int64_t last = periods.back().first;
        // Carries the list on to the current period even when the newest data is older; with now
        // at 0 or below it stops at the newest data.
        if (now > 0) last = std::max(last, periodof(today(now), by));
        // With first 100, last 150 and count 31, from is 120 and the list has 31 slots; with first
        // 140 it has only 11.
        const std::int64_t from = std::max(first, last - count + 1);
        std::vector<Sum> list(std::size_t(last - from + 1));
        // Slots that receive no sum keep days at 0, which the loop below turns into null cells.
        for (const auto &[p, sum] : periods)
            if (p >= from && p <= last) list[std::size_t(p - from)] = sum;
        for (std::int64_t p = from; p <= last; ++p) {
            const Sum &s = list[std::size_t(p - from)];
            std::string period;
            jsonstring(period, periodtext(p, by));
            t.cells.push_back(period);
            const bool has = s.days > 0;
            double rxpct = 0, txpct = 0;
            const bool rxhas = has && shareof(s.rx, s.seconds, bw, rxpct);
            const bool txhas = has && shareof(s.tx, s.seconds, bw, txpct);
            t.cells.push_back(has ? cellint(std::int64_t(s.rx)) : "null");
            t.cells.push_back(has ? cellint(std::int64_t(s.tx)) : "null");
            t.cells.push_back(cellpct(rxhas, rxpct));
            t.cells.push_back(cellpct(txhas, txpct));
            t.cells.push_back(has ? cellint(s.seconds) : "null");
            t.cells.push_back(cellint(s.days));
            if (by == By::day) {
                // row is null in an empty slot, so has must be tested before it, and the
                // conditions below keep it from being read without a peak.
                const bool peak = has && s.row->haspeak;
                t.cells.push_back(cellpct(peak, peak ? s.row->rxpeak : 0));
                t.cells.push_back(cellpct(peak, peak ? s.row->txpeak : 0));
                t.cells.push_back(cellpct(peak, peak ? s.row->rxp95 : 0));
                t.cells.push_back(cellpct(peak, peak ? s.row->txp95 : 0));
            }
        }
    }
    Answer a;
    if (format == "csv") {
        a.csv = true;
        a.body = tablecsv(t);
        return a;
    }
    std::string &o = a.body;
    o += '{';
    jsonkey(o, "device");
    jsonstring(o, d.name);
    jsonkey(o, "by");
    jsonstring(o, bytext);
    jsonkey(o, "qtime");
    jsonint(o, d.settings.qtime);
    jsonkey(o, "bandwidth");
    jsonint(o, bw);
    jsonkey(o, "totals");
    tablejson(o, t);
    o += '}';
    return a;
}
