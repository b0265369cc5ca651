#include "report/pointquery.h"

#include <cstring>

#include "common/plovlib.h"

namespace {

constexpr std::int64_t timeseccorrect = 180;

// Leading decimal digits of s as a number (none give 0); stops at the first other
// character.  Bounded so that a long run of digits cannot overflow.
std::int64_t leadingnumber(const char *s) {
    std::int64_t n = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (n < 100000000) n = n * 10 + (*s - '0');
    }
    return n;
}

} // namespace

void pointquery(std::FILE *out, std::FILE *hist, const char *time, std::uint32_t totalcount) {
    char sztime[80];
    copytext(sztime, makegmttime(time));
    // A time without a colon (five digits pass the normaliser) has no minutes part;
    // it is refused rather than guessed.
    const char *colon = std::strchr(sztime, ':');
    if (colon == nullptr) {
        std::fputs("<p>The entered time is not valid !</p>", out);
        return;
    }
    std::int64_t timesec1 = 3600 * leadingnumber(sztime) + 60 * leadingnumber(colon + 1);

    if (hist == nullptr) {
        std::fputs("<p>The history file cannot be read !</p>", out);
        return;
    }
    char row[1024];
    for (std::uint32_t i = 0; i < totalcount && std::fgets(row, sizeof row, hist) != nullptr; ++i) {
        std::uint32_t ultime1 = getlvalue(row, 1);
        std::uint32_t ulrxbytes = getlvalue(row, 2);
        std::uint32_t ultxbytes = getlvalue(row, 4);
        char szgmttime[32];
        copytext(szgmttime, clockstring(ultime1));
        // hh:mm of the row; its seconds are dropped.
        char hms[16];
        getsvalue(szgmttime, hms, 4);
        char *last = std::strrchr(hms, ':');
        if (last != nullptr) *last = '\0';
        const char *mm = std::strchr(hms, ':');
        std::int64_t timesec2 = 3600 * leadingnumber(hms) + (mm ? 60 * leadingnumber(mm + 1) : 0);
        std::int64_t distance = timesec1 - timesec2;
        if (distance < 0) distance = -distance;
        if (distance <= timeseccorrect) {
            std::fputs("<p>Morvesa VARL-IP Summary Statistics:<br><br>", out);
            std::fprintf(out, "Time: %s<br>", szgmttime);
            std::fprintf(out, "Rx Bytes: %u<br>", ulrxbytes);
            std::fprintf(out, "Tx Bytes: %u</p>", ultxbytes);
            break;
        }
    }
}
