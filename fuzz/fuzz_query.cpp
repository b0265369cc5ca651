// Fuzz target: query decoding and parameter picking (getnormpar, getquery), checked
// against a plain reading of the decoding rules: the raw query is cut to 1023
// characters; "+" is a space; "%" takes the up to two characters behind it and stores the
// value of their leading hexadecimal digits (low 8 bits), a decoded zero ending the text;
// a value starts behind the first occurrence of its name and ends at "&", a newline, the
// end, and a space unless spaces are kept.  The input is the raw query; every parameter
// name of the report, and one name taken from the input's first line, is picked.
#include <cstring>
#include <string>

#include "fuzz/fuzzenv.h"
#include "report/query.h"

namespace {

int hexvalue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string decode(std::string raw) {
    if (raw.size() > 1023) raw.resize(1023);
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        char c = raw[i++];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            int value = 0, digits = 0;
            std::size_t k = 0;
            for (; k < 2 && i + k < raw.size(); ++k) {
                int d = hexvalue(raw[i + k]);
                if (d < 0 || digits < int(k)) continue;
                value = value * 16 + d;
                ++digits;
            }
            i += k;
            c = char(value & 0xFF);
            if (c == '\0') break;
        }
        out += c;
    }
    return out;
}

std::string pick(const std::string &query, const std::string &name, bool keepspaces) {
    std::size_t at = query.find(name);
    if (at == std::string::npos) return "";
    std::string v = query.substr(at + name.size());
    std::size_t stop = v.find_first_of(keepspaces ? std::string("&\n") : std::string("& \n"));
    return stop == std::string::npos ? v : v.substr(0, stop);
}

const char *const names[] = {"action=",  "hgrid=",    "vgrid=", "date=",  "time=", "activelog=",
                             "logfile=", "datefrom=", "days=",  "dates=", "=",     "&"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    // The environment cannot hold a zero byte: the query ends at the first one.
    std::string raw(reinterpret_cast<const char *>(data), strnlen((const char *)data, size));
    std::string want = decode(raw);
    const char *got = getnormpar(raw.c_str());
    FUZZ_CHECK(std::strlen(got) <= 1023);
    FUZZ_CHECK(want == got);
    std::string decoded = got;
    std::string extra = raw.substr(0, raw.find('\n'));
    if (extra.size() > 40) extra.resize(40);
    for (bool keep : {false, true}) {
        for (const char *name : names) {
            const char *v = getquery(decoded.c_str(), name, keep);
            FUZZ_CHECK(pick(decoded, name, keep) == v);
        }
        if (!extra.empty())
            FUZZ_CHECK(pick(decoded, extra, keep) ==
                       getquery(decoded.c_str(), extra.c_str(), keep));
    }
    FUZZ_CHECK(std::strcmp(getnormpar(nullptr), "") == 0);
    return 0;
}
