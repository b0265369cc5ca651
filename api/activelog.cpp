#include "api/activelog.h"

#include <cstdio>
#include <memory>

#include "api/apianswer.h"
#include "api/apicache.h"
#include "common/rollday.h"

namespace {

// The state of one active log: every record but the last counted, the last one waiting.
struct ActiveCount {
    ActiveCount(std::int64_t d, const ApiRecord &f, const LedgerRecord &b, std::int32_t bw,
                std::int32_t qtime)
        : day(d), first(f), before(b), count(d, b, bw, qtime) {}
    std::int64_t day;
    ApiRecord first;     // the log's first record, which gave the day
    LedgerRecord before; // the record before the day, where the count began
    DayCount count;      // every record read but last
    std::int64_t records = 0;
    bool pending = false; // last is read and not yet in count
    ApiRecord last, prevlast;
    DayRow row; // count with last added, finished
};

CacheShelf<ActiveCount> activecache("active logs");

bool samerecord(const PollRecord &a, const PollRecord &b) {
    return a.time == b.time && a.rx == b.rx && a.tx == b.tx && a.start == b.start && a.end == b.end;
}

bool sameledger(const LedgerRecord &a, const LedgerRecord &b) {
    return a.has == b.has &&
           (!a.has || (a.marker == b.marker && a.real == b.real && a.rx == b.rx && a.tx == b.tx));
}

// Counts every record that reader gives; reader began at offset base of the file, after is
// the real time of the record before its first.
void readon(RecordReader &reader, std::int64_t base, std::int64_t after, ActiveCount &s) {
    RealClock clock;
    ApiRecord r;
    while (reader.next(r.rec)) {
        r.rec.start += base;
        r.rec.end += base;
        r.real = clock.of(r.rec.time, after);
        after = r.real;
        if (s.pending) {
            s.count.add(s.last);
            s.prevlast = s.last;
        }
        s.last = r;
        s.pending = true;
        ++s.records;
    }
}

void finish(ActiveCount &s) {
    DayCount c = s.count;
    if (s.pending) c.add(s.last);
    s.row = c.finish();
}

// Reads on from held, the state of the same file read before: from its last record but
// one, which must still be there as it was; false when it is not, or the file is not the
// one held (another inode, shorter) or fewer records come out.
bool readonfrom(std::FILE *f, const FileKey &key, const ActiveCount &held, const FileKey &heldkey,
                ActiveCount &s) {
    if (!heldkey.present || key.dev != heldkey.dev || key.ino != heldkey.ino ||
        key.size < heldkey.size || held.records < 2)
        return false;
    const ApiRecord &from = held.prevlast;
    if (std::fseek(f, long(from.rec.start), SEEK_SET) != 0) return false;
    RecordReader reader(f);
    PollRecord again;
    if (!reader.next(again)) return false;
    again.start += from.rec.start;
    again.end += from.rec.start;
    if (!samerecord(again, from.rec)) return false;
    // held.count holds every record up to from; the last one is read again.
    s.records = held.records - 1;
    s.pending = false;
    readon(reader, from.rec.start, from.real, s);
    return s.records >= held.records;
}

} // namespace

DayRow activelogday(const std::string &path, std::int32_t bandwidth, std::int32_t qtime,
                    const std::function<LedgerRecord(std::int64_t)> &before) {
    File f = openlog(path);
    if (!f) return DayRow{};
    const std::int64_t readstart = cachenow();
    const FileKey key = fdkey(f.fd());
    const std::string id = resultid(path, {bandwidth, qtime});
    const auto *held = activecache.held(id);
    // Unchanged since it was counted: its first record and so its day are the same, only
    // the record before the day (the ledger's) may have changed.
    if (held != nullptr && held->keys.front() == key && settled(key, readstart) &&
        sameledger(held->value->before, before(held->value->day)))
        return held->value->row;
    ApiRecord first;
    if (!firstrecord(f.get(), first)) return DayRow{};
    const std::int64_t day = clockday(first.rec.time);
    const LedgerRecord from = before(day);
    if (held != nullptr &&
        (held->value->day != day || !samerecord(held->value->first.rec, first.rec) ||
         held->value->first.real != first.real || !sameledger(held->value->before, from)))
        held = nullptr;
    std::shared_ptr<ActiveCount> s;
    if (held != nullptr) {
        s = std::make_shared<ActiveCount>(*held->value);
        if (!readonfrom(f.get(), key, *held->value, held->keys.front(), *s)) s.reset();
    }
    if (!s) {
        s = std::make_shared<ActiveCount>(day, first, from, bandwidth, qtime);
        if (std::fseek(f.get(), 0, SEEK_SET) != 0) return DayRow{};
        RecordReader reader(f.get());
        readon(reader, 0, from.has ? from.real : noreal, *s);
    }
    finish(*s);
    if (f.pastbound()) {
        activecache.forget(id);
        return s->row;
    }
    activecache.hold(id, {key}, s);
    return s->row;
}
