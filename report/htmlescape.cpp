#include "report/htmlescape.h"

#include <cstring>

namespace {

const char *entity(char c) {
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

} // namespace

void putescaped(std::FILE *out, const char *text) {
    const char *run = text;
    for (const char *p = text;; ++p) {
        const char *e = *p != '\0' ? entity(*p) : nullptr;
        if (*p != '\0' && e == nullptr) continue;
        std::fwrite(run, 1, std::size_t(p - run), out);
        if (*p == '\0') break;
        std::fputs(e, out);
        run = p + 1;
    }
}

char *htmlescape(char *dst, std::size_t cap, const char *src) {
    if (cap == 0) return dst;
    std::size_t n = 0;
    for (const char *p = src; *p != '\0'; ++p) {
        const char *e = entity(*p);
        std::size_t len = e != nullptr ? std::strlen(e) : 1;
        if (n + len + 1 > cap) break;
        if (e != nullptr) {
            std::memcpy(dst + n, e, len);
        } else {
            dst[n] = *p;
        }
        n += len;
    }
    dst[n] = '\0';
    return dst;
}
