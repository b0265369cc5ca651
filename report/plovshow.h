// The request steps of the report: one call answers one whole request.  It decodes the
// query, picks the parameters, reads "plovix.cfg" in the working directory, composes the
// scan path, writes the header and the page frame, opens the chosen file (a regular
// file, never through a link, at most the scan bound: common/logopen.h), scans it into its
// own copy of "histout.dat" (renamed over the fixed name after the scan), dispatches to
// the point query, the summary chart or the load chart with that copy, and always ends
// the page with "</body></html>".  Failures are lines of the page; nothing goes to
// standard error.  Every call starts from fresh state, so it can be called again in the
// same process (fuzzing, benchmarks).
#pragma once
#include <cstdio>

// Answers the request whose raw query is query (nullptr: the empty query) on out.
int plovshow(std::FILE *out, const char *query);

// Answers the request of this process: the query comes from QUERY_STRING.
int plovshow(std::FILE *out);
