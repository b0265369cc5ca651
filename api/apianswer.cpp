#include "api/apianswer.h"

#include <sys/stat.h>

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
    default:
        return "500 Internal Server Error";
    }
}

File openlog(const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return File(std::fopen(path.c_str(), "rb"));
}
