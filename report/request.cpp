/*
 * Copies the parameters of the decoded query into a Request and chooses from it the one file to
 * scan. getrequest has to run first, since summode and makescanpath read the fields it fills.
 * Composing the path and allowing it are separate results, so a refused name can still be shown on
 * the page.
 */
#include "report/request.h"

#include <cstring>

#include "common/numconv.h"
#include "common/text.h"
#include "report/query.h"

namespace {

// The value is copied at once because the next getquery overwrites it; the size of the field sets
// where it is cut, 19 characters for action.
template <std::size_t N> void getvalue(char (&field)[N], const char *normpar, const char *name) {
    copytext(field, getquery(normpar, name));
}

const char *getswitch(const char *normpar, const char *name, const char *off) {
    return std::strstr(normpar, name) != nullptr ? "on" : off;
}

bool completepath(const char *name) {
    return name[0] == '/' || std::strchr(name, '\\') != nullptr;
}

} // namespace

void getrequest(Request &r, const char *normpar) {
    r = Request{};
    getvalue(r.action, normpar, "action=");
    copytext(r.hgrid, getswitch(normpar, "hgrid=", "off"));
    copytext(r.vgrid, getswitch(normpar, "vgrid=", "off"));
    getvalue(r.date, normpar, "date=");
    getvalue(r.time, normpar, "time=");
    copytext(r.activelog, getswitch(normpar, "activelog=", "off"));
    // Daily log names of January to September hold a space ('05 11999.log').
    copytext(r.logfile, getquery(normpar, "logfile=", true));
    getvalue(r.datefrom, normpar, "datefrom=");
    r.days = strtoi32(getquery(normpar, "days="));
    copytext(r.dates, getswitch(normpar, "dates=", ""));
}

bool summode(const Request &r) {
    return std::strcmp(r.action, "sumtotalload") == 0;
}

bool plainfilename(const char *name) {
    if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

bool makescanpath(char (&path)[80], const Request &r, const Settings &s) {
    if (summode(r)) {
        copytext(path, s.logpath);
        appendtext(path, s.sumname);
        return true;
    }
    // An "activelog=" in the query wins over any logfile.
    bool fromquery = std::strcmp(r.activelog, "off") == 0 && r.logfile[0] != '\0';
    const char *name = fromquery ? r.logfile : s.logname;
    if (completepath(name)) {
        copytext(path, name);
    } else {
        copytext(path, s.logpath);
        appendtext(path, name);
    }
    // Only a name from the query is checked; logname of the settings may be a complete path.
    return !fromquery || plainfilename(r.logfile);
}
