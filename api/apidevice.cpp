#include "api/apidevice.h"

#include <cerrno>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

#include "api/apicache.h"
#include "common/config.h"

namespace {

// A value of the shared settings reader (nullptr: none) without the line end and blanks
// behind it.
std::string trimmedvalue(const char *v) {
    std::string s = v != nullptr ? v : "";
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

std::string configtext(const std::string &file, const char *key) {
    return trimmedvalue(getconfigvalue(file.c_str(), key));
}

bool isfolder(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A device folder: its settings file is a regular file (found through the folder, so
// the folder is one), or the web server may not look into it.
bool isdevicefolder(const std::string &folder) {
    struct stat st {};
    if (stat((folder + reportcfgname).c_str(), &st) == 0) return S_ISREG(st.st_mode);
    return errno == EACCES && isfolder(folder);
}

std::string withslash(std::string s) {
    if (s.empty()) return "./";
    if (s.back() != '/') s += '/';
    return s;
}

// Settings read before, while their files keep their keys (apicache.h).
CacheShelf<ApiSite> sitecache("plovapi.cfg");
CacheShelf<Device> devicecache("device settings");

} // namespace

ApiSite readapisite(const std::string &workdir) {
    ApiSite site;
    std::string cfg = withslash(workdir) + apicfgname;
    const std::int64_t readstart = caching() ? cachenow() : 0;
    const std::vector<FileKey> keys{caching() ? pathkey(cfg) : FileKey{}};
    if (auto kept = sitecache.find(cfg, keys)) return *kept;
    site.devices = configtext(cfg, "devices=");
    if (site.devices.empty()) site.devices = "/etc/varlmon/";
    if (site.devices.front() != '/') site.devices = withslash(workdir) + site.devices;
    site.devices = withslash(site.devices);
    site.reporturl = configtext(cfg, "reporturl=");
    if (site.reporturl.empty()) site.reporturl = "cgi-bin/@DEVICE@/plovix";
    site.cachedir = configtext(cfg, "cachedir=");
    if (!site.cachedir.empty()) {
        if (site.cachedir.front() != '/') site.cachedir = withslash(workdir) + site.cachedir;
        site.cachedir = withslash(site.cachedir);
    }
    sitecache.keep(cfg, keys, readstart, std::make_shared<const ApiSite>(site));
    return site;
}

std::string reportaddress(const ApiSite &site, const std::string &label) {
    std::string url = site.reporturl;
    const std::string token = "@DEVICE@";
    for (std::size_t p = url.find(token); p != std::string::npos; p = url.find(token, p)) {
        url.replace(p, token.size(), label);
        p += label.size();
    }
    return url;
}

bool gooddevicelabel(const std::string &label) {
    if (label.empty() || label.size() > 32 || label[0] == '.') return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '-';
    });
}

bool hiddendevice(const ApiSite &site, const std::string &label) {
    struct stat st {};
    return stat((site.devices + label + "/" + reportcfgname).c_str(), &st) != 0 && errno == EACCES;
}

std::vector<std::string> listdevices(const ApiSite &site) {
    std::vector<std::string> names;
    DIR *dir = opendir(site.devices.c_str());
    if (dir == nullptr) return names;
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (!gooddevicelabel(name)) continue;
        // A folder the web server may not look into is listed too: an operator's mistake
        // must not make a device vanish from the page and the metrics without a word.
        if (isdevicefolder(site.devices + name + "/")) names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool loaddevice(const ApiSite &site, const std::string &label, Device &d) {
    if (!gooddevicelabel(label)) return false;
    d.name = label;
    d.folder = site.devices + label + "/";
    const std::int64_t readstart = caching() ? cachenow() : 0;
    // The settings file's key says too whether it is there as a regular file (and so the
    // folder as a folder).
    std::vector<FileKey> keys{pathkey(d.folder + reportcfgname)};
    if (!keys.front().regular) return false;
    if (caching()) keys.push_back(pathkey(d.folder + "dravik.cfg"));
    if (auto kept = devicecache.find(d.folder, keys)) {
        d = *kept;
        return true;
    }
    readreportsettings((d.folder + reportcfgname).c_str(), d.settings);
    // logpath goes in front of a name unchanged; what follows its last "/" is a prefix
    // of the names inside that directory.  A relative logpath counts from the folder.
    std::string logpath = d.settings.logpath;
    if (logpath.empty() || logpath.front() != '/') logpath = d.folder + logpath;
    std::size_t slash = logpath.rfind('/');
    d.logdir = logpath.substr(0, slash + 1);
    d.prefix = logpath.substr(slash + 1);
    const char *port = getconfigvalue((d.folder + "dravik.cfg").c_str(), "devname=");
    d.hasport = port != nullptr;
    d.port = trimmedvalue(port);
    devicecache.keep(d.folder, keys, readstart, std::make_shared<const Device>(d));
    return true;
}

LogName checklogname(const Device &d, const std::string &name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return LogName::bad;
    for (char c : name)
        if (c == '/' || static_cast<unsigned char>(c) < 0x20 ||
            static_cast<unsigned char>(c) > 0x7e)
            return LogName::bad;
    std::string full = d.path(name);
    struct stat st {};
    if (lstat(full.c_str(), &st) != 0) return LogName::missing;
    // A link could lead out of the log directory.
    if (!S_ISREG(st.st_mode)) return LogName::missing;
    return LogName::good;
}
