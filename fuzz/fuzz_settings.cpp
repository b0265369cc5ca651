// Fuzz target: the settings reader.  The input is written as both programs' settings
// files, "plovix.cfg" and "dravik.cfg", and every key of both programs is read from it;
// each value then goes through the conversions and normalisers that the programs apply
// to settings and parameters.  Promised: a value fits its 80-byte buffer, holds no line
// end, and nothing reads or writes past a buffer (the sanitizers watch that).  The
// report's own settings reading runs on the same file.  The device paths ("com1=",
// "com2=") are read by whole lines: such a value holds no line end and no NUL, stays
// within the line limit, and where no line is longer than a piece it is the piece
// reader's value.
#include <cstring>

#include "common/config.h"
#include "common/plovlib.h"
#include "fuzz/fuzzenv.h"
#include "report/settings.h"

namespace {

const char *const keys[] = {"logpath=", "logname=",   "sumname=", "outpath=", "outvirtpath=",
                            "qtime=",   "bandwidth=", "port=",    "devname="};
const char *const files[] = {"plovix.cfg", "dravik.cfg"};

void usevalue(const char *v) {
    FUZZ_CHECK(std::strlen(v) <= 79);
    FUZZ_CHECK(std::strchr(v, '\n') == nullptr);
    (void)strtoi32(v);
    std::uint32_t u = strtou32(v);
    char word[80];
    for (int n = 0; n <= 7; ++n) {
        getsvalue(v, word, n);
        FUZZ_CHECK(std::strlen(word) < sizeof word);
        (void)getlvalue(v, n);
    }
    char small[4];
    getsvalue(v, small, 1);
    FUZZ_CHECK(std::strlen(small) < sizeof small);
    FUZZ_CHECK(std::strlen(makegmtdate(v)) <= 79);
    FUZZ_CHECK(std::strlen(makegmttime(v)) <= 79);
    const char *clock = clockstring(u);
    FUZZ_CHECK(std::strlen(clock) == 24);
    FUZZ_CHECK(std::strlen(daytext(clock)) == 11);
    char path[80];
    copytext(path, v);
    appendtext(path, v);
    FUZZ_CHECK(std::strlen(path) <= 79);
}

// The report's own reading: every text fits, empty texts and zero numbers take their
// defaults, and the channel capacity is computed without overflow faults.
void checkreportsettings() {
    Settings st;
    getsettings(st);
    for (const char *v : {st.logpath, st.logname, st.sumname, st.outpath, st.outvirtpath})
        FUZZ_CHECK(std::strlen(v) <= 79);
    FUZZ_CHECK(st.logname[0] != '\0' && st.sumname[0] != '\0');
    FUZZ_CHECK(st.outpath[0] != '\0' && st.outvirtpath[0] != '\0');
    FUZZ_CHECK(st.qtime != 0 && st.bandwidth != 0);
    (void)getmaxvalue(st.qtime, st.bandwidth);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzenv::enterworkdir();
    checkreportsettings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char *>(data), size);
    for (const char *file : files)
        fuzzenv::writefile(file, in);
    for (const char *file : files) {
        for (const char *key : keys) {
            const char *v = getconfigvalue(file, key);
            if (v != nullptr) usevalue(v);
        }
    }
    bool shortlines = true;
    for (std::size_t b = 0, e; b <= in.size() && shortlines; b = e + 1) {
        e = in.find('\n', b);
        if (e == std::string_view::npos) e = in.size();
        shortlines = e - b <= 77;
    }
    for (const char *key : {"com1=", "com2="}) {
        auto whole = getconfigline("dravik.cfg", key);
        const char *piece = getconfigvalue("dravik.cfg", key);
        if (shortlines) FUZZ_CHECK(whole.has_value() == (piece != nullptr));
        if (!whole) continue;
        FUZZ_CHECK(whole->size() <= configlinemax);
        FUZZ_CHECK(whole->find('\n') == std::string::npos);
        FUZZ_CHECK(whole->find('\0') == std::string::npos);
        if (shortlines && piece != nullptr) FUZZ_CHECK(*whole == piece);
    }
    checkreportsettings();
    return 0;
}
