/*
 * Brings a requested date and time into the form used in clock strings, falling back to the
 * current local day or minute when the input has the wrong shape. Each result stays in its
 * function's static buffer until the next call.
 */
#include "common/normalise.h"

#include <cstring>

#include "common/clockstr.h"
#include "common/numconv.h"
#include "common/text.h"
#include "common/words.h"

namespace {

bool onlyof(const char *s, const char *allowed) {
    return std::strspn(s, allowed) == std::strlen(s);
}

} // namespace

const char *makegmtdate(const char *ptdate) {
    static char out[80];
    const char *first = std::strchr(ptdate, '/');
    const char *last = std::strrchr(ptdate, '/');
    int slashes = 0;
    for (const char *p = ptdate; *p; ++p)
        slashes += (*p == '/');
    // Two slashes are required before first and last are used, so neither is null below.
    if (std::strlen(ptdate) != 10 || slashes != 2 || !onlyof(ptdate, "0123456789/")) {
        return copytext(out, daytext(localclockstring()));
    }
    // A month outside 1..12 gives "??" in its place: a day text no record has.
    std::int32_t m = strtoi32(first + 1);
    const char *month = (m >= 1 && m <= 12) ? monthes[m - 1] : "??";
    char day[11] = {0};
    // "05/01/1999" copies "05" and ends as "05 Jan 1999"; at most eight characters precede the
    // first slash, so the zeroed buffer stays terminated.
    std::memcpy(day, ptdate, std::size_t(first - ptdate));
    copytext(out, day);
    appendtext(out, " ");
    appendtext(out, month);
    appendtext(out, " ");
    appendtext(out, last + 1);
    return out;
}

const char *makegmttime(const char *pttime) {
    static char out[80];
    if (std::strlen(pttime) == 5 && onlyof(pttime, "0123456789:")) return copytext(out, pttime);
    char hms[16];
    getsvalue(localclockstring(), hms, 4);
    // Cutting at the last colon drops the seconds: "14:05:09" becomes "14:05".
    char *colon = std::strrchr(hms, ':');
    if (colon != nullptr) *colon = '\0';
    return copytext(out, hms);
}
