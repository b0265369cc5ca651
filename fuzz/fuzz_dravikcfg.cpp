// Fuzz target: the terminal's settings, a fuzzed "dravik.cfg" through its getconfig and
// loadsettings.  Promised: every setting fits its buffer; when the file gives no
// "qtime=" every setting is its default; the composed file names fit their 80 bytes and
// begin with logpath.
#include <cstring>

#include "fuzz/fuzzenv.h"
#include "terminal/settings.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzzenv::enterworkdir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzzenv::writefile("dravik.cfg", {reinterpret_cast<const char *>(data), size});
    loadsettings();
    FUZZ_CHECK(std::strlen(szport) < sizeof szport);
    FUZZ_CHECK(std::strlen(szqtime) < sizeof szqtime);
    FUZZ_CHECK(std::strlen(devname) < sizeof devname);
    FUZZ_CHECK(std::strlen(logpath) < sizeof logpath);
    FUZZ_CHECK(std::strlen(logname) < sizeof logname);
    FUZZ_CHECK(std::strlen(sumname) < sizeof sumname);
    if (getconfig("qtime=") == nullptr) {
        FUZZ_CHECK(port == 2 && qtime == 120);
        FUZZ_CHECK(std::strcmp(logname, "varlout.dat") == 0);
        FUZZ_CHECK(std::strcmp(sumname, "sumout.dat") == 0);
        FUZZ_CHECK(std::strcmp(devname, "wan/WAN01") == 0);
    }
    for (const char *name : {logname, sumname}) {
        if (name[0] != '\0') FUZZ_CHECK(std::strncmp(name, logpath, std::strlen(logpath)) == 0);
    }
    return 0;
}
