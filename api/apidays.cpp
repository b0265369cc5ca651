#include "api/apidays.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

#include "api/apicache.h"
#include "common/dailyname.h"

std::vector<LogDay> logdays(const Device &d) {
    std::map<std::int64_t, LogDay> days;
    DIR *dir = opendir(d.logdir.c_str());
    if (dir == nullptr) return {};
    while (dirent *e = readdir(dir)) {
        std::string full = e->d_name;
        if (full.compare(0, d.prefix.size(), d.prefix) != 0) continue;
        DayLog l;
        l.name = full.substr(d.prefix.size());
        std::int64_t day = 0;
        if (!dailylogday(l.name, day, l.variant)) continue;
        struct stat st {};
        // A link could lead out of the log directory: regular files only.
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        l.size = std::int64_t(st.st_size);
        l.mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        LogDay &ld = days[day];
        ld.day = day;
        ld.logs.push_back(l);
    }
    closedir(dir);
    std::vector<LogDay> out;
    out.reserve(days.size());
    for (auto &[day, ld] : days) {
        std::sort(ld.logs.begin(), ld.logs.end(),
                  [](const DayLog &a, const DayLog &b) { return a.variant < b.variant; });
        out.push_back(std::move(ld));
    }
    return out;
}

std::vector<std::string> lognames(const LogDay &day) {
    std::vector<std::string> names;
    for (const DayLog &l : day.logs)
        names.push_back(l.name);
    return names;
}

namespace {

// The last two records of an active log, kept while the log keeps its key: between two
// polls every request of a device's latest figures is answered without reading its tail.
struct LastTwo {
    int n = 0;
    ApiRecord last[2];
};
CacheShelf<LastTwo> lasttwocache("the last records of active logs");

} // namespace

int latestrecords(const Device &d, ApiRecord *last) {
    return latestrecords(d, openlog(d.path(d.settings.logname)), last);
}

int latestrecords(const Device &d, const File &active, ApiRecord *last) {
    int n = 0;
    if (active) {
        auto kept = keptfile(lasttwocache, active, resultid(d.path(d.settings.logname)), [&] {
            LastTwo t;
            t.n = lastrecords(active.get(), t.last, 2);
            return t;
        });
        n = kept->n;
        std::copy(kept->last, kept->last + n, last);
    }
    if (n == 2) return n;
    const std::vector<LogDay> days = logdays(d);
    for (auto it = days.rbegin(); it != days.rend() && n < 2; ++it)
        for (auto l = it->logs.rbegin(); l != it->logs.rend() && n < 2; ++l) {
            File f = openlog(d.path(l->name));
            ApiRecord older[2];
            const int m = f ? lastrecords(f.get(), older, 2 - n) : 0;
            // older records go in front of the ones found so far
            for (int i = n - 1; i >= 0; --i)
                last[i + m] = last[i];
            for (int i = 0; i < m; ++i)
                last[i] = older[i];
            n += m;
        }
    // The newer record's real time after the older one's (a repeated hour).
    if (n == 2) last[1].real = realtimeof(last[1].rec.time, last[0].real);
    return n;
}
