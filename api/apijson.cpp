/*
 * Appends JSON pieces to the caller's string, and the text written so far is the only state:
 * whether a comma is due is read off its last character. A caller therefore writes a key or an
 * item mark first, then one value, and adds the brackets itself.
 */
#include "api/apijson.h"

#include <charconv>
#include <cstdio>

void jsonstring(std::string &o, const std::string &s) {
    o += '"';
    for (char c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            o += '\\';
            o += c;
        } else if (u < 0x20 || u > 0x7e) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(u));
            o += esc;
        } else {
            o += c;
        }
    }
    o += '"';
}

void jsonitem(std::string &o) {
    if (!o.empty() && o.back() != '[' && o.back() != '{') o += ',';
}

void jsonkey(std::string &o, const char *key) {
    jsonitem(o);
    o += '"';
    o += key;
    o += "\":";
}

void jsonint(std::string &o, std::int64_t v) {
    char text[24];
    o.append(text, std::to_chars(text, text + sizeof text, v).ptr);
}

void jsonpct(std::string &o, bool has, double pct) {
    if (!has) {
        o += "null";
        return;
    }
    // as "%.2f" would write it; a share is a finite percentage (shareof)
    char text[400];
    // The largest double has 309 digits before the point, so text holds any finite value with its
    // sign and decimals.
    auto r = std::to_chars(text, text + sizeof text, pct, std::chars_format::fixed, 2);
    if (r.ec != std::errc()) {
        o += "null";
        return;
    }
    o.append(text, r.ptr);
}

void jsonbool(std::string &o, bool v) {
    o += v ? "true" : "false";
}

void jsontime(std::string &o, const ApiRecord *r) {
    if (r == nullptr) {
        o += "null";
        return;
    }
    o += "{\"time\":";
    jsonint(o, r->real);
    o += ",\"marker\":";
    jsonint(o, r->rec.time);
    o += '}';
}
