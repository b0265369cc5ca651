#include "api/activelog.h"

#include <cstdio>

#include "api/apianswer.h"
#include "api/apicache.h"

namespace {

CacheShelf<ActiveLog> activecache("active logs");

bool samerecord(const PollRecord &a, const PollRecord &b) {
    return a.time == b.time && a.rx == b.rx && a.tx == b.tx && a.start == b.start && a.end == b.end;
}

// Adds every record that reader gives to s; reader began at offset base of the file.
void readon(RecordReader &reader, std::int64_t base, ActiveLog &s, std::int32_t bw,
            std::int32_t qtime) {
    RealClock clock;
    ApiRecord r;
    while (reader.next(r.rec)) {
        r.rec.start += base;
        r.rec.end += base;
        const int have = s.records < 2 ? int(s.records) : 2;
        r.real = clock.of(r.rec.time, have > 0 ? s.tail[have - 1].real : noreal);
        if (have > 0) {
            ApiInterval iv = intervalof(s.tail[have - 1], r, bw, qtime);
            s.rxtotal += iv.rx;
            s.txtotal += iv.tx;
            s.lastrx = iv.rx;
            s.lasttx = iv.tx;
        }
        if (have == 2) {
            s.tail[0] = s.tail[1];
            s.tail[1] = r;
        } else {
            s.tail[have] = r;
        }
        ++s.records;
    }
}

// Reads on from held, the state of the same file read before: from its last record but
// one, which must still be there as it was; false when it is not, or the file is not the
// one held (another inode, shorter) or fewer records come out.
bool readonfrom(std::FILE *f, const FileKey &key, const ActiveLog &held, const FileKey &heldkey,
                ActiveLog &s, std::int32_t bw, std::int32_t qtime) {
    if (!heldkey.present || key.dev != heldkey.dev || key.ino != heldkey.ino ||
        key.size < heldkey.size || held.records == 0)
        return false;
    const ApiRecord &from = held.tail[0];
    if (std::fseek(f, long(from.rec.start), SEEK_SET) != 0) return false;
    RecordReader reader(f);
    PollRecord again;
    if (!reader.next(again)) return false;
    again.start += from.rec.start;
    again.end += from.rec.start;
    if (!samerecord(again, from.rec)) return false;
    s = held;
    if (held.records > 1) {
        s.rxtotal -= held.lastrx;
        s.txtotal -= held.lasttx;
        s.records = held.records - 1;
        s.tail[1] = from; // the last so far; tail[0] is replaced by the next record read
    }
    readon(reader, from.rec.start, s, bw, qtime);
    return s.records >= held.records;
}

} // namespace

std::shared_ptr<const ActiveLog> activelog(const std::string &path, std::int32_t bandwidth,
                                           std::int32_t qtime) {
    auto s = std::make_shared<ActiveLog>();
    File f = openlog(path);
    if (!f) return s;
    s->opened = true;
    if (!caching()) {
        RecordReader reader(f.get());
        readon(reader, 0, *s, bandwidth, qtime);
        return s;
    }
    const std::int64_t readstart = cachenow();
    const FileKey key = fdkey(fileno(f.get()));
    const std::string id = resultid(path, {bandwidth, qtime});
    const auto *held = activecache.held(id);
    if (held != nullptr && held->keys.front() == key && settled(key, readstart)) return held->value;
    if (held == nullptr ||
        !readonfrom(f.get(), key, *held->value, held->keys.front(), *s, bandwidth, qtime)) {
        *s = ActiveLog{};
        s->opened = true;
        std::rewind(f.get());
        RecordReader reader(f.get());
        readon(reader, 0, *s, bandwidth, qtime);
    }
    activecache.hold(id, {key}, s);
    return s;
}

int latestrecords(const std::string &path, std::int32_t bandwidth, std::int32_t qtime,
                  ApiRecord *out, int want) {
    if (!caching()) {
        File f = openlog(path);
        return f ? lastrecords(f.get(), out, want) : 0;
    }
    auto s = activelog(path, bandwidth, qtime);
    const int have = s->records < 2 ? int(s->records) : 2;
    const int n = want < have ? want : have;
    std::int64_t after = noreal;
    for (int i = 0; i < n; ++i) {
        out[i].rec = s->tail[have - n + i].rec;
        out[i].real = realtimeof(out[i].rec.time, after);
        after = out[i].real;
    }
    return n;
}
