#include "report/plovshow.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/logopen.h"
#include "common/normalise.h"
#include "common/text.h"
#include "report/histfile.h"
#include "report/htmlescape.h"
#include "report/loadchart.h"
#include "report/pointquery.h"
#include "report/query.h"
#include "report/request.h"
#include "report/scan.h"
#include "report/settings.h"
#include "report/sidefile.h"
#include "report/sumchart.h"

namespace {

// The page's line for a log larger than the scan bound (common/logopen.h).
constexpr const char *toolargeline = "<p>The log file is too large !</p>";

// The branch for action, after a scan that left totalcount rows in hist.
void dispatch(std::FILE *out, std::FILE *hist, const Request &r, const Settings &s,
              std::uint32_t ulmaxvalue, std::uint32_t totalcount, std::uint32_t firsttime) {
    const ChartOut to{s.outpath, s.outvirtpath, s.inlineimage};
    if (std::strcmp(r.action, "totalload") == 0) {
        pointquery(out, hist, r.time, totalcount);
    } else if (summode(r)) {
        if (totalcount >= 2) sumchart(out, hist, r.hgrid, totalcount, s.bandwidth, to);
    } else {
        loadchart(out, hist, r.action, r.vgrid, r.hgrid, ulmaxvalue, totalcount, s.qtime,
                  s.bandwidth, firsttime, to);
    }
}

// The page body from the Query line on; the caller writes the frame around it.
void showbody(std::FILE *out, const Request &r, const Settings &s, const char *scanpath,
              bool allowed) {
    char startday[80] = "";
    if (summode(r)) {
        copytext(startday, makegmtdate(r.datefrom));
        std::fprintf(out, "<p>Query: Morvesa VARL-IP Summary Statistics for %d days since ",
                     int(r.days));
        putescaped(out, startday);
        std::fputs("</p>", out);
        if (r.days <= 1) return;
    }
    std::uint32_t ulmaxvalue = getmaxvalue(s.qtime, s.bandwidth);
    std::fputs("<p>Log file name: ", out);
    putescaped(out, scanpath);
    std::fprintf(out, "<br>Channel Bandwidth: %u<br><br></p>", unsigned(s.bandwidth));

    // Only a regular file, never through a link, and never more of it than the bound.
    LogFile in;
    const LogOpen opened = allowed ? in.open(scanpath) : LogOpen::unusable;
    if (opened == LogOpen::toolarge) {
        std::fputs(toolargeline, out);
        return;
    }
    if (opened != LogOpen::good) {
        std::fputs("<p>Access denided !</p>", out);
        return;
    }
    // The history file of this request: written under a name of its own, renamed over
    // histname once the scan is done, and read back from that copy by the branch.
    SideFile hist;
    hist.create(histname);
    ScanParams p{summode(r), startday, r.days, r.dates[0] != '\0', s.bandwidth, hist.file()};
    std::uint32_t totalcount = 0, firsttime = 0;
    ScanResult result = scanlog(in, p, totalcount, &firsttime);
    in.close();
    if (in.pastbound()) {
        std::fputs(toolargeline, out);
        return;
    }
    if (result != ScanResult::nohistory && !hist.publish()) result = ScanResult::nohistory;
    switch (result) {
    case ScanResult::nohistory:
        std::fputs("<p>The history file cannot be written !</p>", out);
        return;
    case ScanResult::notfound:
        std::fputs("<p>The entered date is not found !</p>", out);
        return;
    case ScanResult::rows:
        std::rewind(hist.file());
        dispatch(out, hist.file(), r, s, ulmaxvalue, totalcount, firsttime);
        return;
    }
}

} // namespace

int plovshow(std::FILE *out, const char *query) {
    Request r;
    Settings s;
    char scanpath[80];
    getrequest(r, getnormpar(query));
    getsettings(s);
    bool allowed = makescanpath(scanpath, r, s);

    std::fputs("Content-Type: text/html\n\n<html><body>", out);
    showbody(out, r, s, scanpath, allowed);
    std::fputs("</body></html>", out);
    std::fflush(out);
    return 0;
}

int plovshow(std::FILE *out) {
    return plovshow(out, std::getenv("QUERY_STRING"));
}
