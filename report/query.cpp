/*
 * Decodes the raw query once, then lets each parameter be searched for in the decoded text.
 * Because decoding comes before splitting, a "%26" inside a value ends it just as a real "&" does.
 * Both results live in static buffers, so a value must be copied or converted before the next one
 * is picked.
 */
#include "report/query.h"

#include <cstring>

#include "common/numconv.h"
#include "common/text.h"

namespace {

char normpar[1024];

} // namespace

const char *getnormpar(const char *ptpar) {
    char raw[1024];
    copytext(raw, ptpar != nullptr ? ptpar : "");
    std::size_t in = 0, out = 0;
    while (raw[in] != '\0') {
        char c = raw[in++];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            // Up to two characters; the leading hexadecimal digits among them give the value.
            unsigned value = 0;
            // "%41" gives 4 * 16 + 1 = 65; "%4g" gives 4 and still uses up the "g".
            int taken = 0;
            bool digits = true;
            while (taken < 2 && raw[in] != '\0') {
                int d = hexdigit(raw[in]);
                if (d < 0) digits = false;
                if (digits) value = value * 16 + unsigned(d);
                ++in;
                ++taken;
            }
            c = char(value & 0xFF);
            if (c == '\0') break;
        }
        // Each step reads at least one character for the one it stores, so out never passes in and
        // the result fits.
        normpar[out++] = c;
    }
    normpar[out] = '\0';
    return normpar;
}

const char *getquery(const char *ptquery, const char *ptname, bool keepspaces) {
    static char value[1024];
    value[0] = '\0';
    const char *found = std::strstr(ptquery, ptname);
    if (found == nullptr) return value;
    copytext(value, found + std::strlen(ptname));
    value[std::strcspn(value, keepspaces ? "&\n" : "& \n")] = '\0';
    return value;
}
