// Results kept by a persistent plovapi between requests.  A result made from files (the
// settings of a device, the figures of a daily log, the records of a sum file, the state
// of the active log) is kept with the key of every file it was made from: device, inode,
// size, modification and change time to the nanosecond.  It is given out again only while
// each of those files still has that key, so a file changed, renamed over, truncated or
// rewritten to the same size is read afresh.  A file changed within the clock tick in
// which it was read could keep its times; a result is therefore kept only when its files
// were last changed at least settleslack before the read began ("settled").
//
// Each module that keeps results declares a CacheShelf<T> of its own (a static object);
// every shelf registers itself, so that clearcaches() and cachedresults() see them all.
// Caching is off unless setcaching(true) (the FastCGI server, tests): a CGI answers its
// one request from the files alone.  One thread: the server answers one request at a
// time.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/logopen.h"

// What identifies the content of a file without reading it.  A missing file has a key
// too (present false), so that its appearance is a change.
struct FileKey {
    bool present = false;
    bool regular = false; // a regular file (not a folder, a device...)
    std::uint64_t dev = 0, ino = 0;
    std::int64_t size = 0;
    std::int64_t mtime = 0, ctime = 0; // nanoseconds since the epoch
    bool operator==(const FileKey &) const = default;
};

// The key of path (links followed) or of an open file.
FileKey pathkey(const std::string &path);
FileKey fdkey(int fd);

// The real time now, in nanoseconds: taken when a read begins, for settled().
std::int64_t cachenow();

// True when the file of key was last changed at least settleslack before readstart.
bool settled(const FileKey &key, std::int64_t readstart);

struct CacheSettings {
    bool on = false;
    std::int64_t settleslack = 1000000000; // nanoseconds
    std::size_t shelfbound = 4096;         // results a shelf keeps at most
    std::int64_t (*clock)() = nullptr;     // cachenow() instead of the real time (tests)
};
void setcaching(bool on);
CacheSettings &cachesettings();
bool caching();

// A shelf without its type: what the registry needs.
class CacheShelfBase {
  public:
    explicit CacheShelfBase(const char *name);
    virtual ~CacheShelfBase();
    CacheShelfBase(const CacheShelfBase &) = delete;
    CacheShelfBase &operator=(const CacheShelfBase &) = delete;
    virtual void clear() = 0;
    virtual std::size_t size() const = 0;
    const char *name() const { return name_; }

  private:
    const char *name_;
};

// Empties every shelf (tests; a server could call it on a signal).
void clearcaches();
// The results on every shelf together.
std::size_t cachedresults();

// Results of type T by an id (a path and whatever else they depend on), each with the
// keys of its files.
template <class T> class CacheShelf : public CacheShelfBase {
  public:
    using CacheShelfBase::CacheShelfBase;

    // The result kept for id when caching is on and its files still have keys.
    std::shared_ptr<const T> find(const std::string &id, const std::vector<FileKey> &keys) const {
        if (!caching()) return nullptr;
        auto it = items_.find(id);
        if (it == items_.end() || it->second.keys != keys) return nullptr;
        return it->second.value;
    }
    // Keeps value for id when caching is on and every file of keys was settled when the
    // read began; a full shelf is emptied first.  Returns value.
    std::shared_ptr<const T> keep(const std::string &id, const std::vector<FileKey> &keys,
                                  std::int64_t readstart, std::shared_ptr<const T> value) {
        if (!caching()) return value;
        for (const FileKey &k : keys)
            if (!settled(k, readstart)) {
                items_.erase(id);
                return value;
            }
        if (items_.size() >= cachesettings().shelfbound && items_.count(id) == 0) items_.clear();
        items_[id] = Item{keys, value};
        return value;
    }

    // For a result that is read on rather than made again (the active log): what id
    // holds whatever its keys (nullptr: nothing, or caching off), and keeping it
    // settled or not.
    struct Item {
        std::vector<FileKey> keys;
        std::shared_ptr<const T> value;
    };
    const Item *held(const std::string &id) const {
        if (!caching()) return nullptr;
        auto it = items_.find(id);
        return it == items_.end() ? nullptr : &it->second;
    }
    void hold(const std::string &id, const std::vector<FileKey> &keys,
              std::shared_ptr<const T> value) {
        if (!caching()) return;
        if (items_.size() >= cachesettings().shelfbound && items_.count(id) == 0) items_.clear();
        items_[id] = Item{keys, std::move(value)};
    }

    // Drops what id holds.
    void forget(const std::string &id) { items_.erase(id); }

    void clear() override { items_.clear(); }
    std::size_t size() const override { return items_.size(); }

  private:
    std::map<std::string, Item> items_;
};

// An id of a result: the path of its file, the settings it depends on (bandwidth, poll
// interval...) and the host zone (TZ), which every real time of a result depends on.
std::string resultid(const std::string &path, std::initializer_list<std::int64_t> params = {});

// The result of make() (a T) for the open log f, which id names: the one on shelf while
// the file keeps its key, else made now and kept unless the file changed while it was read
// or the reading stopped at the scan bound (a log past the bound is never given out from
// the shelf: the caller answers that it is too large, as without caching).
template <class T, class Make>
std::shared_ptr<const T> keptfile(CacheShelf<T> &shelf, const LogFile &f, const std::string &id,
                                  Make &&make) {
    if (!caching()) return std::make_shared<const T>(make());
    const std::int64_t readstart = cachenow();
    const std::vector<FileKey> keys{fdkey(f.fd())};
    if (auto kept = shelf.find(id, keys)) return kept;
    auto value = std::make_shared<const T>(make());
    if (f.pastbound() || fdkey(f.fd()) != keys.front()) return value;
    return shelf.keep(id, keys, readstart, value);
}
