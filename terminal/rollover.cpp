#include "terminal/rollover.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "common/plovlib.h"
#include "common/pollrecord.h"
#include "terminal/session.h"

const char *makelogname(const char *ptdate) {
    static char day[5], month[5], year[8], result[80];
    getsvalue(ptdate, day, 3);
    getsvalue(ptdate, month, 2);
    getsvalue(ptdate, year, 5);
    int m = 12;
    for (int i = 0; i < 12; ++i) {
        if (std::strcmp(month, monthes[i]) == 0) {
            m = i + 1;
            break;
        }
    }
    std::snprintf(result, sizeof result, "%s%2d%s.log", day, m, year);
    return result;
}

void savesum(Console &con, const char *ptlogname, const char *ptsumname) {
    // The device's prompt, then the marker line that continues it.
    static constexpr std::size_t promptlen = sizeof recprompt - 1, markerlen = sizeof recmarker - 1;
    char pat[promptlen + markerlen + 1];
    std::memcpy(pat, recprompt, promptlen);
    std::memcpy(pat + promptlen, recmarker, markerlen + 1);
    std::FILE *day = std::fopen(ptlogname, "rb");
    if (day == nullptr) return;
    std::FILE *sum = std::fopen(ptsumname, "ab+");
    if (sum == nullptr) {
        con.conprintf("\nCannot open the sum file \"%s\": %s. Nothing is saved.\n", ptsumname,
                      std::strerror(errno));
        std::fclose(day);
        return;
    }
    // The last piece holding the pattern, found with memmem over large blocks.  A piece
    // is a line, or for a line of 79 characters and more, 79-byte parts of it counted
    // from the line start; a match counts only when it lies within one piece.
    const std::size_t patlen = promptlen + markerlen, piecelen = 79;
    std::int64_t filepos = 0;
    bool found = false;
    {
        auto block = std::make_unique<char[]>(65536 + patlen);
        std::size_t keep = 0;       // bytes carried over from the previous block
        std::int64_t base = 0;      // file offset of block[0]
        std::int64_t linestart = 0; // offset of the line that block[0] lies in
        std::size_t n;
        while ((n = std::fread(block.get() + keep, 1, 65536, day)) > 0) {
            std::size_t len = keep + n;
            const char *b = block.get();
            std::int64_t ls = linestart;
            std::size_t scanned = 0; // line starts are known up to here
            for (const char *p = b;
                 (p = static_cast<const char *>(memmem(p, std::size_t(b + len - p), pat, patlen)));
                 ++p) {
                std::size_t at = std::size_t(p - b);
                if (const void *nl = memrchr(b + scanned, '\n', at - scanned))
                    ls = base + (static_cast<const char *>(nl) - b) + 1;
                scanned = at;
                std::int64_t off = base + std::int64_t(at) - ls;
                if (off / piecelen == (off + std::int64_t(patlen) - 1) / piecelen) {
                    filepos = ls + off / std::int64_t(piecelen) * std::int64_t(piecelen);
                    found = true;
                }
            }
            // Carry the tail that a match could still start in.
            std::size_t carry = len < patlen - 1 ? len : patlen - 1;
            if (const void *nl = memrchr(b + scanned, '\n', len - carry - scanned))
                ls = base + (static_cast<const char *>(nl) - b) + 1;
            linestart = ls;
            std::memmove(block.get(), b + len - carry, carry);
            base += std::int64_t(len - carry);
            keep = carry;
        }
    }
    if (found && fseeko(day, off_t(filepos), SEEK_SET) == 0) {
        char block[4096];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, day)) > 0)
            std::fwrite(block, 1, n, sum);
        std::fputs(reclineend, sum);
    }
    std::fclose(day);
    std::fclose(sum);
}

int renamenoreplace(const char *oldname, const char *newname) {
    if (oldname[0] == '\0' || newname[0] == '\0') return -1;
    if (::renameat2(AT_FDCWD, oldname, AT_FDCWD, newname, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without RENAME_NOREPLACE: link fails when newname exists.
    if (::link(oldname, newname) != 0) return -1;
    return ::unlink(oldname) == 0 ? 0 : -1;
}

bool inrolloverwindow(const char *sztime) {
    return std::strstr(sztime, "00:00:1") != nullptr;
}

void rollover(Session &s, const char *sztime, std::int64_t now) {
    ProgState &st = s.state;
    const Settings &c = s.settings;
    if (!inrolloverwindow(sztime)) {
        st.savelog = false;
        return;
    }
    if (st.savelog) return;
    s.con.conprintf("\nlog file was save as %s. Open new log file.\n", st.lognamenew);
    s.log.logclose();
    renamenoreplace(c.logname, st.lognamenew); // a failure keeps the log under its name
    savesum(s.con, st.lognamenew, c.sumname);
    char temp[80];
    c.withpath(temp, makelogname(clockstring(now)));
    copytext(st.lognamenew, temp);
    s.log.logopen(c.logname);
    st.savelog = true;
}
