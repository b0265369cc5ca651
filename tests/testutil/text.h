// Test helper: reading what programs wrote.  slurp() is a whole file ("" when it cannot
// be read), lines() its lines without their line ends, contains() and count() look for a
// text in a string, filehas() in a file.
#pragma once
#include <cstddef>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

inline std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l))
        out.push_back(l);
    return out;
}

inline bool contains(const std::string &s, const std::string &part) {
    return s.find(part) != std::string::npos;
}

// How often part stands in s (overlapping matches counted).
inline std::size_t count(const std::string &s, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1))
        ++n;
    return n;
}

inline bool filehas(const std::string &path, const std::string &part) {
    return contains(slurp(path), part);
}
