// Test helper: decoding base64 (RFC 4648, "=" padding), to read back a chart that a page
// holds as a data: URI.  Written apart from the report's encoder so that the two check
// each other.
#pragma once
#include <string>

// The bytes of text, or false when text is not well-formed base64.
inline bool base64decode(const std::string &text, std::string &bytes) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    bytes.clear();
    if (text.size() % 4 != 0) return false;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
            } else if (pad > 0 || (v[k] = value(c)) < 0) {
                return false;
            }
        }
        unsigned n =
            unsigned(v[0]) << 18 | unsigned(v[1]) << 12 | unsigned(v[2]) << 6 | unsigned(v[3]);
        bytes += char(n >> 16);
        if (pad < 2) bytes += char((n >> 8) & 0xff);
        if (pad < 1) bytes += char(n & 0xff);
    }
    return true;
}

// The GIF of a page whose image line holds it as a data: URI, or "" when it holds none.
inline std::string inlinegif(const std::string &page) {
    const std::string head = "<img src=\"data:image/gif;base64,";
    std::size_t at = page.find(head);
    if (at == std::string::npos) return "";
    at += head.size();
    std::size_t q = page.find('"', at);
    if (q == std::string::npos) return "";
    std::string gif;
    return base64decode(page.substr(at, q - at), gif) ? gif : "";
}
