#include "terminal/settings.h"

#include <cstring>

#include "common/plovlib.h"

const char *Settings::getconfig(const char *ptparname) const {
    return getconfigvalue(cfgname.c_str(), ptparname);
}

namespace {

template <std::size_t N> void readkey(const Settings &s, char (&dst)[N], const char *key) {
    const char *v = s.getconfig(key);
    copytext(dst, v ? v : "");
}

} // namespace

bool Settings::withpath(char (&dst)[80], const char *name) const {
    if (std::strlen(logpath) + std::strlen(name) >= sizeof dst) {
        dst[0] = '\0';
        return false;
    }
    copytext(dst, logpath);
    appendtext(dst, name);
    return true;
}

void Settings::loadsettings() {
    readkey(*this, szport, "port=");
    readkey(*this, logname, "logname=");
    readkey(*this, sumname, "sumname=");
    readkey(*this, logpath, "logpath=");
    readkey(*this, devname, "devname=");
    if (getconfig("qtime=") == nullptr) {
        copytext(szport, "2");
        copytext(logname, "varlout.dat");
        copytext(sumname, "sumout.dat");
        copytext(logpath, "");
        copytext(devname, "wan/WAN01");
        copytext(szqtime, "120");
    } else {
        readkey(*this, szqtime, "qtime=");
    }
    port = strtoi32(szport);
    qtime = strtoi32(szqtime);
    char temp[80];
    withpath(temp, logname);
    copytext(logname, temp);
    withpath(temp, sumname);
    copytext(sumname, temp);
}
