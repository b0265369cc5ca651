// Word pickers over the system's space-separated texts (clock strings, history rows).
// Words are counted from 1 and separated by single space characters only; two spaces in
// a row enclose an empty word.  Asking for a word past the end gives the empty word.
#pragma once
#include <cstddef>
#include <cstdint>

// Copies word parnum of ptstr into ptres (capacity ressize), cut to fit; returns ptres.
char *getsvalue(const char *ptstr, char *ptres, int parnum, std::size_t ressize);

template <std::size_t N> char *getsvalue(const char *ptstr, char (&ptres)[N], int parnum) {
    return getsvalue(ptstr, ptres, parnum, N);
}

// Word parnum of ptstr read as an unsigned 32-bit decimal number (strtou32 rules).
std::uint32_t getlvalue(const char *ptstr, int parnum);
