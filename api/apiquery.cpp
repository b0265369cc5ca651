/*
 * Splits a query at "&" and at the first "=" of each piece, then decodes name and value
 * separately, so an escaped %26 or %3D stays part of the text. Reading stops at the first bad
 * piece, but pairs read before it remain in values, so error has to be tested before they are
 * used.
 */
#include "api/apiquery.h"

#include <cstring>

#include "common/numconv.h"

namespace {

// Decodes text[0..len) into out; false for a broken escape or a NUL byte.
bool decode(const char *text, std::size_t len, std::string &out) {
    out.clear();
    for (std::size_t i = 0; i < len; ++i) {
        char c = text[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            // Bounded by len because the piece does not end in a NUL: in "a=%4&b=1" the "&" must
            // not be read as a digit.
            int hi = i + 1 < len ? hexdigit(text[i + 1]) : -1;
            int lo = i + 2 < len ? hexdigit(text[i + 2]) : -1;
            if (hi < 0 || lo < 0) return false;
            c = char(hi * 16 + lo);
            i += 2;
        }
        // Tested after decoding, so %00 is caught here.
        if (c == '\0') return false;
        out += c;
    }
    return true;
}

} // namespace

std::string ApiQuery::get(const std::string &name, const std::string &fallback) const {
    auto it = values.find(name);
    return it != values.end() ? it->second : fallback;
}

ApiQuery parseapiquery(const char *query) {
    ApiQuery q;
    if (query == nullptr) return q;
    const char *p = query;
    while (*p != '\0') {
        const char *end = std::strchr(p, '&');
        std::size_t len = end != nullptr ? std::size_t(end - p) : std::strlen(p);
        const char *eq = static_cast<const char *>(std::memchr(p, '=', len));
        std::size_t namelen = eq != nullptr ? std::size_t(eq - p) : len;
        std::string name, value;
        if (!decode(p, namelen, name) ||
            (eq != nullptr && !decode(eq + 1, len - namelen - 1, value))) {
            q.error = "bad escape in the query";
            return q;
        }
        // For "a=1&a=2" the value stays 1; a name without "=" is kept with an empty value.
        if (!name.empty() && q.values.count(name) == 0) q.values[name] = value;
        p += len;
        if (*p == '&') ++p;
    }
    return q;
}
