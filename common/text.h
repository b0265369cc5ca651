// Bounded text copies shared by both programs.
// Every fixed-size text buffer in the system is filled through these helpers: they never
// write past the buffer, always terminate it, and cut a text that does not fit.
#pragma once
#include <cstddef>

// Copies src into dst (capacity cap bytes, cap >= 1), cut to cap - 1 characters.
// Returns dst.
char *copytext(char *dst, std::size_t cap, const char *src);

// Appends src to the text already in dst (capacity cap), cut so that the whole fits.
char *appendtext(char *dst, std::size_t cap, const char *src);

template <std::size_t N> char *copytext(char (&dst)[N], const char *src) {
    return copytext(dst, N, src);
}
template <std::size_t N> char *appendtext(char (&dst)[N], const char *src) {
    return appendtext(dst, N, src);
}
