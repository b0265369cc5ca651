// The parameters of one report request, picked out of the decoded query (getquery) in
// a fixed order into fixed-size fields, and the choice of the file to scan.  The
// switches hgrid, vgrid, activelog and dates are decided by the presence of their
// "name=", never by the value.  Called once per request by plovshow.
#pragma once
#include <cstdint>

#include "report/settings.h"

struct Request {
    char action[20];   // the dispatch; "sumtotalload" is the sum mode
    char hgrid[4];     // "on"/"off": percent grid
    char vgrid[4];     // "on"/"off": hour marks
    char date[80];     // read, unused
    char time[30];     // asked time of day of the point query
    char activelog[4]; // "on"/"off": scan the statistics log of the settings
    char logfile[80];  // a daily log to scan instead; keeps its spaces
    char datefrom[80]; // sum mode: first day, dd/mm/yyyy
    std::int32_t days; // sum mode: number of days
    char dates[4];     // "on"/"": sum mode from the first record
};

// Fills r from the decoded query normpar.
void getrequest(Request &r, const char *normpar);

// True when action selects the sum mode of the scan.
bool summode(const Request &r);

// A logfile from the query is a plain file name: not empty, no '/', no '\', not "." or
// "..".  Only such a name may be looked up (always under logpath).
bool plainfilename(const char *name);

// Composes the scan path (at most 79 characters, cut) into path.  Sum mode: logpath
// followed by sumname.  Otherwise the statistics log of the settings, or logfile when
// activelog is off and logfile is not empty; a name holding a backslash or starting with
// '/' is a complete path, any other gets logpath in front.  Returns false when the
// logfile of the query is not a plain file name: the path is then only for the page and
// must not be opened.
bool makescanpath(char (&path)[80], const Request &r, const Settings &s);
