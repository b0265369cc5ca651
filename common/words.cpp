/*
 * Finds a word by stepping over parnum - 1 spaces, then copies or converts it without changing the
 * source text.
 */
#include "common/words.h"

#include "common/numconv.h"

namespace {

// Start of word parnum, or nullptr when the text has fewer words.
const char *wordstart(const char *s, int parnum) {
    // In "a  b" word 2 is empty and word 3 is "b"; a parnum below 1 gives the first word.
    for (int spaces = 1; spaces < parnum; ++spaces) {
        while (*s != '\0' && *s != ' ')
            ++s;
        if (*s == '\0') return nullptr;
        ++s;
    }
    return s;
}

} // namespace

char *getsvalue(const char *ptstr, char *ptres, int parnum, std::size_t ressize) {
    if (ressize == 0) return ptres;
    const char *w = wordstart(ptstr, parnum);
    std::size_t n = 0;
    if (w != nullptr) {
        while (w[n] != '\0' && w[n] != ' ' && n + 1 < ressize) {
            ptres[n] = w[n];
            ++n;
        }
    }
    ptres[n] = '\0';
    return ptres;
}

std::uint32_t getlvalue(const char *ptstr, int parnum) {
    const char *w = wordstart(ptstr, parnum);
    // strtou32 gets the text from the word to the end of the string, not the word alone.
    return w == nullptr ? 0u : strtou32(w);
}
