/*
 * Makes file keys from stat results, judges whether a file had rested long enough before a read,
 * and empties or counts all registered shelves together. Settings and registry are process-wide
 * statics without a lock. cachenow() has to be taken before the read, since settled() measures
 * back from that moment.
 */
#include "api/apicache.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace {

std::int64_t nanos(const timespec &t) {
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

FileKey keyof(int rc, const struct stat &st) {
    FileKey k;
    if (rc != 0) return k;
    k.present = true;
    k.regular = S_ISREG(st.st_mode);
    k.dev = st.st_dev;
    k.ino = st.st_ino;
    k.size = st.st_size;
    k.mtime = nanos(st.st_mtim);
    k.ctime = nanos(st.st_ctim);
    return k;
}

// Built on first use, so static shelves can register in whatever order they start, and it outlives
// them for their destructors.
std::vector<CacheShelfBase *> &shelves() {
    static std::vector<CacheShelfBase *> all;
    return all;
}

} // namespace

FileKey pathkey(const std::string &path) {
    struct stat st {};
    int rc = stat(path.c_str(), &st);
    return keyof(rc, st);
}

FileKey fdkey(int fd) {
    struct stat st {};
    int rc = fstat(fd, &st);
    return keyof(rc, st);
}

std::int64_t cachenow() {
    if (cachesettings().clock != nullptr) return cachesettings().clock();
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return nanos(t);
}

// The later of both times counts: with a slack of 1000000000, a change at 5 s is settled for a
// read begun at 6 s, not at 5.9 s. A missing file has no times to wait for.
bool settled(const FileKey &key, std::int64_t readstart) {
    if (!key.present) return true;
    return std::max(key.mtime, key.ctime) + cachesettings().settleslack <= readstart;
}

CacheSettings &cachesettings() {
    static CacheSettings s;
    return s;
}

void setcaching(bool on) {
    cachesettings().on = on;
    if (!on) clearcaches();
}

bool caching() {
    return cachesettings().on;
}

CacheShelfBase::CacheShelfBase(const char *name) : name_(name) {
    shelves().push_back(this);
}

CacheShelfBase::~CacheShelfBase() {
    auto &all = shelves();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void clearcaches() {
    for (CacheShelfBase *s : shelves())
        s->clear();
}

std::size_t cachedresults() {
    std::size_t n = 0;
    for (CacheShelfBase *s : shelves())
        n += s->size();
    return n;
}

// Parameters 300 and 60 for a.log with TZ unset give a.log|300|60|TZ=-.
std::string resultid(const std::string &path, std::initializer_list<std::int64_t> params) {
    std::string id = path;
    for (std::int64_t p : params)
        id += '|' + std::to_string(p);
    const char *tz = std::getenv("TZ");
    id += "|TZ=";
    id += tz != nullptr ? tz : "-";
    return id;
}
