/*
 * Turns the settings file's texts into the values that the terminal runs with. loadsettings reads
 * the texts, applies the defaults, converts the numbers and keys, and last puts the path before
 * the two log names. keysetting does the parsing for both key settings, and cmdkeysetting then
 * refuses some of its results.
 */
#include "terminal/settings.h"

#include <cstring>
#include <string>

#include "common/keys.h"
#include "common/plovlib.h"

const char *Settings::getconfig(const char *ptparname) const {
    return getconfigvalue(cfgname.c_str(), ptparname);
}

namespace {

template <std::size_t N> void readkey(const Settings &s, char (&dst)[N], const char *key) {
    const char *v = s.getconfig(key);
    copytext(dst, v ? v : "");
}

} // namespace

unsigned char linekillkey(const char *value) {
    return keysetting(value, linekilldefault);
}

unsigned char keysetting(const char *value, unsigned char fallback) {
    std::string v = value ? value : "";
    while (!v.empty() && std::strchr(" \t\r\n", v.back()))
        v.pop_back();
    std::size_t b = v.find_first_not_of(" \t");
    v = b == std::string::npos ? "" : v.substr(b);
    // "^U" and "^u" both give 85 - 64 = 21. "^@" would be 0 and takes the fallback, as does a lone
    // "^" further down.
    if (v.size() == 2 && v[0] == '^') {
        char c = v[1];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        if (c == '?') return 0x7F;
        return c > '@' && c <= '_' ? static_cast<unsigned char>(c - '@') : fallback;
    }
    // At most three digits reach stoi, so it can neither throw nor overflow; "0" and "128" then
    // fail the range test.
    if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos)
        return fallback;
    int n = std::stoi(v);
    return n >= 1 && n <= 127 ? static_cast<unsigned char>(n) : fallback;
}

unsigned char cmdkeysetting(const char *value) {
    if (value == nullptr) return cmdkeydefault;
    unsigned char k = keysetting(value, cmdkeydefault);
    // Tested on the parsed byte, so "^M" and "13" are refused alike.
    if (k == 0 || k == keyesc || k == '$' || k == '\r' || k == '\n') return cmdkeydefault;
    return k;
}

bool Settings::withpath(char (&dst)[80], const char *name) const {
    // The >= leaves room for the terminating null: 79 characters fit, 80 do not. No separator is
    // added, so logpath must end in its own slash.
    if (std::strlen(logpath) + std::strlen(name) >= sizeof dst) {
        dst[0] = '\0';
        return false;
    }
    copytext(dst, logpath);
    appendtext(dst, name);
    return true;
}

void Settings::loadsettings() {
    readkey(*this, szport, "port=");
    readkey(*this, logname, "logname=");
    readkey(*this, sumname, "sumname=");
    readkey(*this, logpath, "logpath=");
    readkey(*this, devname, "devname=");
    // Comes after the other reads so that the defaults replace whatever they found. The two key
    // settings below are not affected by it.
    if (getconfig("qtime=") == nullptr) {
        copytext(szport, "2");
        copytext(logname, "varlout.dat");
        copytext(sumname, "sumout.dat");
        copytext(logpath, "");
        copytext(devname, "wan/WAN01");
        copytext(szqtime, "120");
    } else {
        readkey(*this, szqtime, "qtime=");
    }
    linekill = linekillkey(getconfig("linekill="));
    cmdkey = cmdkeysetting(getconfig("cmdkey="));
    port = strtoi32(szport);
    qtime = strtoi32(szqtime);
    // withpath writes logpath into dst before it appends name, so composing straight into logname
    // would destroy the name it still has to read.
    char temp[80];
    withpath(temp, logname);
    copytext(logname, temp);
    withpath(temp, sumname);
    copytext(sumname, temp);
}
