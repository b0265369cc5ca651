/*
 * Fills a ReportSettings from one settings file, with a separate lookup for each key and the
 * default chosen on the spot. The lookups go through reportconfig, whose text lasts only until the
 * next call, so each value is copied, converted or compared before the next key is asked for.
 */
#include "common/reportcfg.h"

#include <cstring>

#include "common/config.h"
#include "common/numconv.h"
#include "common/text.h"

const char *reportconfig(const char *cfgfile, const char *ptparname) {
    const char *value = getconfigvalue(cfgfile, ptparname);
    return value != nullptr ? value : "";
}

namespace {

template <std::size_t N>
void gettext(const char *cfgfile, char (&field)[N], const char *key, const char *fallback) {
    copytext(field, reportconfig(cfgfile, key));
    if (field[0] == '\0') copytext(field, fallback);
}

std::int32_t getnumber(const char *cfgfile, const char *key, std::int32_t fallback) {
    // Only 0 is replaced: "qtime=0" gives 120, while a negative result is kept.
    std::int32_t value = strtoi32(reportconfig(cfgfile, key));
    return value != 0 ? value : fallback;
}

} // namespace

void readreportsettings(const char *cfgfile, ReportSettings &s) {
    gettext(cfgfile, s.logpath, "logpath=", "");
    gettext(cfgfile, s.logname, "logname=", "varlout.dat");
    gettext(cfgfile, s.sumname, "sumname=", "sumout.dat");
    gettext(cfgfile, s.outpath, "outpath=", "plovixout.gif");
    gettext(cfgfile, s.outvirtpath, "outvirtpath=", "/images/plovixout.gif");
    s.qtime = getnumber(cfgfile, "qtime=", 120);
    s.bandwidth = getnumber(cfgfile, "bandwidth=", 64000);
    s.inlineimage = std::strcmp(reportconfig(cfgfile, "imagemode="), "inline") == 0;
}
