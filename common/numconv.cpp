/*
 * Both decimal conversions share one scan that yields a sign and a 64-bit magnitude, then each
 * applies its own range limit; hexdigit works alone on single characters.
 */
#include "common/numconv.h"

namespace {

bool isspacechar(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads sign and digits; magnitude saturates just above 2^32 so overflow stays visible.
const char *readmagnitude(const char *s, bool &negative, std::uint64_t &magnitude) {
    while (isspacechar(*s))
        ++s;
    negative = false;
    if (*s == '+' || *s == '-') {
        negative = (*s == '-');
        ++s;
    }
    std::uint64_t m = 0; // in a register, not through the reference
    while (*s >= '0' && *s <= '9') {
        // Tested before multiplying, so m peaks at 4294967295 * 10 + 9, far inside 64 bits;
        // further digits are skipped.
        if (m <= 0xFFFFFFFFull) m = m * 10 + std::uint64_t(*s - '0');
        ++s;
    }
    magnitude = m;
    return s;
}

} // namespace

std::uint32_t strtou32(const char *s) {
    bool negative;
    std::uint64_t magnitude;
    readmagnitude(s, negative, magnitude);
    // The limit precedes the sign: "-4294967296" gives 4294967295, while "-1" wraps to that same
    // value below.
    if (magnitude > 0xFFFFFFFFull) return 0xFFFFFFFFu;
    std::uint32_t v = std::uint32_t(magnitude);
    return negative ? std::uint32_t(0u - v) : v;
}

std::int32_t strtoi32(const char *s) {
    bool negative;
    std::uint64_t magnitude;
    readmagnitude(s, negative, magnitude);
    if (negative) {
        if (magnitude > 0x80000000ull) return INT32_MIN;
        // Negated in 64 bits because a magnitude of 2147483648 is allowed here and has no positive
        // 32-bit form.
        return std::int32_t(-std::int64_t(magnitude));
    }
    if (magnitude > 0x7FFFFFFFull) return INT32_MAX;
    return std::int32_t(magnitude);
}

int hexdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
