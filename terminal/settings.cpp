#include "terminal/settings.h"

#include <cstring>

#include "common/plovlib.h"

char szport[20];
char logname[80];
char sumname[80];
char logpath[80];
char devname[30];
char szqtime[20];
int port;
std::int32_t qtime;

const char *cfgname = "dravik.cfg";

const char *getconfig(const char *ptparname) {
    return getconfigvalue(cfgname, ptparname);
}

namespace {

template <std::size_t N> void readkey(char (&dst)[N], const char *key) {
    const char *v = getconfig(key);
    copytext(dst, v ? v : "");
}

} // namespace

bool withpath(char (&dst)[80], const char *name) {
    if (std::strlen(logpath) + std::strlen(name) >= sizeof dst) {
        dst[0] = '\0';
        return false;
    }
    copytext(dst, logpath);
    appendtext(dst, name);
    return true;
}

void loadsettings() {
    readkey(szport, "port=");
    readkey(logname, "logname=");
    readkey(sumname, "sumname=");
    readkey(logpath, "logpath=");
    readkey(devname, "devname=");
    if (getconfig("qtime=") == nullptr) {
        copytext(szport, "2");
        copytext(logname, "varlout.dat");
        copytext(sumname, "sumout.dat");
        copytext(logpath, "");
        copytext(devname, "wan/WAN01");
        copytext(szqtime, "120");
    } else {
        readkey(szqtime, "qtime=");
    }
    port = strtoi32(szport);
    qtime = strtoi32(szqtime);
    char temp[80];
    withpath(temp, logname);
    copytext(logname, temp);
    withpath(temp, sumname);
    copytext(sumname, temp);
}
