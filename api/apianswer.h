// One answer of the interface while it is made: its HTTP status, its body (JSON, CSV or
// the metrics text) and which of them it is.  An answer is built as text first and written
// with its headers at the end (apirequest), so an error found on the way still gets a
// clean answer of its own.  Also the opening of a log for reading: only a regular file,
// closed at the end of its scope.  Used by the views (apiviews) and the metrics
// (apimetrics).
#pragma once
#include <cstdio>
#include <memory>
#include <string>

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

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The log at path opened for reading, or null when it is no regular file (a link is
// not followed) or cannot be opened.
File openlog(const std::string &path);
