#include "report/settings.h"

#include <cstring>

#include "common/config.h"
#include "common/numconv.h"
#include "common/text.h"

const char *getconfig(const char *ptparname) {
    const char *value = getconfigvalue(cfgname, ptparname);
    return value != nullptr ? value : "";
}

namespace {

template <std::size_t N> void gettext(char (&field)[N], const char *key, const char *fallback) {
    copytext(field, getconfig(key));
    if (field[0] == '\0') copytext(field, fallback);
}

std::int32_t getnumber(const char *key, std::int32_t fallback) {
    std::int32_t value = strtoi32(getconfig(key));
    return value != 0 ? value : fallback;
}

} // namespace

void getsettings(Settings &s) {
    gettext(s.logpath, "logpath=", "");
    gettext(s.logname, "logname=", "varlout.dat");
    gettext(s.sumname, "sumname=", "sumout.dat");
    gettext(s.outpath, "outpath=", "plovixout.gif");
    gettext(s.outvirtpath, "outvirtpath=", "/images/plovixout.gif");
    s.qtime = getnumber("qtime=", 120);
    s.bandwidth = getnumber("bandwidth=", 64000);
    s.inlineimage = std::strcmp(getconfig("imagemode="), "inline") == 0;
}

std::uint32_t getmaxvalue(std::int32_t qtime, std::int32_t bandwidth) {
    return std::uint32_t(qtime) * std::uint32_t(bandwidth / 8);
}
