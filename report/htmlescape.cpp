/*
 * Copies text in runs: plain characters are passed over, and a special one first flushes the run
 * before it, then writes its entity.
 */
#include "report/htmlescape.h"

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
        // The terminator also gets nullptr but still reaches the fwrite, which flushes the tail.
        const char *e = *p != '\0' ? entity(*p) : nullptr;
        if (*p != '\0' && e == nullptr) continue;
        std::fwrite(run, 1, std::size_t(p - run), out);
        if (*p == '\0') break;
        std::fputs(e, out);
        run = p + 1;
    }
}
