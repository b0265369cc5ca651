/*
 * Turns error texts into JSON answers and opens logs for reading, reporting a log past the scan
 * bound as a status 500.
 */
#include "api/apianswer.h"

#include "api/apijson.h"

Answer failure(int status, const std::string &text) {
    Answer a;
    a.status = status;
    a.body = "{\"error\":";
    jsonstring(a.body, text);
    a.body += '}';
    return a;
}

const char *statustext(int status) {
    switch (status) {
    case 200:
        return "200 OK";
    case 400:
        return "400 Bad Request";
    case 403:
        return "403 Forbidden";
    case 404:
        return "404 Not Found";
    case 500:
        return "500 Internal Server Error";
    default:
        return "500 Internal Server Error";
    }
}

File openlog(const std::string &path) {
    File f;
    f.open(path.c_str());
    return f;
}

// The bound can show at opening, as a refusal, or only during reading, so a check made before the
// records are read does not cover the second case.
bool overbound(const File &f) {
    return f.status() == LogOpen::toolarge || f.pastbound();
}

Answer toolarge(const std::string &file) {
    return failure(500, "the log file " + file + " is larger than " + std::to_string(logscanbound) +
                            " bytes, the most plovapi reads");
}
