// plovapi as a persistent FastCGI server.  The web server starts the program with a
// listening socket as its standard input (lighttpd's mod_fastcgi with bin-path) and
// restarts it when it ends.  The server answers one request after the other: the query
// string of each (QUERY_STRING), the time taken when it comes (for the age of the latest
// poll) and the settings in workdir go to apirequest, whose answer goes back as the
// request's output.  Between requests it keeps what it read (apicache.h), so a request
// reads only what changed.  After maxrequests answers (0: no bound) the program starts
// itself afresh in the same process (renew): the listening socket stays open, so no
// request waiting in its queue is lost, as it would be if the process ended and the web
// server had to start another; what a process holds is bounded by its requests, not by
// its age, and an upgraded program takes over.  Called by the program's main.
#pragma once
#include <string>

// The number of requests a process answers before it ends, unless PLOVAPI_MAX_REQUESTS
// in its environment gives another (0: no bound).
inline constexpr long defaultmaxrequests = 10000;
long maxrequests(const char *setting);

// True when the program was started by a FastCGI server, false when it runs as a CGI
// (or from a shell).
bool startedbyfastcgi();

// Answers requests until maxrequests are answered (returns servedbound) or the web server
// closes the socket; else returns the exit status (0, or 1 when the FastCGI library
// cannot start).
inline constexpr int servedbound = -1;
int servefastcgi(const std::string &workdir, long maxrequests);

// Runs the program of argv afresh in this process (argv[0], else the program file itself)
// with the same arguments and the same standard input; returns only when it cannot.
void renew(char **argv);
