// One answer of the interface while it is made: its HTTP status, its body (JSON, CSV or
// the metrics text) and which of them it is.  An answer is built as text first and written
// with its headers at the end (apirequest), so an error found on the way still gets a
// clean answer of its own.  Also the opening of a log for reading (common/logopen.h): only
// a regular file, never through a link, at most the scan bound, closed at the end of its
// scope.  Used by the views (apiviews) and the metrics
// (apimetrics).
#pragma once
#include <cstdio>
#include <string>

#include "common/logopen.h"

struct Answer {
    int status = 200;
    std::string body;
    bool metrics = false;
    bool csv = false; // a CSV table (apitable.h) in place of JSON
};

// An error answer: {"error":text} with status.
Answer failure(int status, const std::string &text);

// The status line text of status ("404 Not Found"); 500 for one the interface never gives.
const char *statustext(int status);

// A log open for reading (common/logopen.h): a regular file, never through a link, at
// most the scan bound.
using File = LogFile;

// The log at path opened for reading; false (its status() says why) when it is missing,
// unreadable, a link, no regular file, or larger than the scan bound.
File openlog(const std::string &path);

// True when f was refused, or stopped, at the scan bound.
bool overbound(const File &f);

// The answer for a log past the scan bound: status 500 naming the file and the bound.
Answer toolarge(const std::string &file);
