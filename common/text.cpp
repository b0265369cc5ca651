/*
 * Copies within a capacity that counts the terminator: with cap 4, "abcd" becomes "abc".
 */
#include "common/text.h"

#include <cstring>

char *copytext(char *dst, std::size_t cap, const char *src) {
    if (cap == 0) return dst;
    std::size_t n = 0;
    while (n + 1 < cap && src[n] != '\0') {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = '\0';
    return dst;
}

char *appendtext(char *dst, std::size_t cap, const char *src) {
    if (cap == 0) return dst;
    // Stopping at cap - 1 leaves copytext room for the terminator even when dst has none.
    std::size_t used = strnlen(dst, cap - 1);
    copytext(dst + used, cap - used, src);
    return dst;
}
