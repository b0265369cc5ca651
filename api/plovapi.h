// plovapi, the JSON interface and the Prometheus metrics beside the classic report: one
// request (its query string) answered as a CGI response (headers and body) on out.  It
// reads the interface's settings in workdir, the devices' settings and their logs; it
// writes no file and takes no lock, so any number of requests may run at once.  now is
// the real time of the request (Unix seconds), for the age of the latest poll.  Returns
// the HTTP status of the answer (200, 400, 403, 404 or 500).  Called by the CGI main and by
// the tests in-process.
#pragma once
#include <cstdint>
#include <ostream>
#include <string>

int apirequest(const char *query, const std::string &workdir, std::int64_t now, std::ostream &out);
